#pragma once
// The options beyond the detector settings, stored in "QUORVANE.CONF" (OptionsFile.h). The
// member initialisers are the defaults; at the defaults the detector behaves exactly as
// without them.

struct DetectorOptions {
  bool ignoreLightChanges = false;  // ignore_light_changes = yes|no
  int minimumSpeck = 1;             // minimum_speck, 1-10000
  int minimumTests = 1;             // minimum_tests, 1-50
  bool showChanges = false;         // show_changes = yes|no
  int preEventSeconds = 0;          // pre_event_seconds, 0-10
  int keepMegabytes = 0;            // keep_megabytes, 0 = no limit
  int keepDays = 0;                 // keep_days, 0 = no limit
};

extern DetectorOptions detectorOptions;
