#pragma once
// The alarm actions of a detection besides the sound: a picture, a recording, a program and
// a line in the protocol file, each guarded by its own setting.

#include <string>

struct DetectionRun;
struct DetectorSettings;

enum class AlarmOutcome {
  kNotDue,  // not chosen, or not at this detection
  kDone,
  kFailed,
};

struct AlarmAction {
  AlarmOutcome outcome = AlarmOutcome::kNotDue;
  std::string fileName;  // the picture, recording or program it concerned
  std::string reason;    // why it failed, in plain words, when that is known
  std::string detail;    // of one done, said after its file's name, e.g. "from 3 s before"
};

// What the actions did at one detection.
struct AlarmReport {
  AlarmAction picture;
  AlarmAction recording;
  AlarmAction program;
  bool protocolWritten = false;
};

// At a detection, once it is counted: the picture, the recording, the program and the
// protocol line, in this order. The "ONLY ONE" and "ONCE" choices act at the run's first
// detection alone; no recording starts while the run's own one goes on. A recording started
// here sets the wrapper's flag; the run's own flag is the run's to set from the report.
// Failures are only told in the protocol line.
AlarmReport PerformAlarmActions(const DetectionRun& run, const DetectorSettings& settings);

// At START: the next detection is the run's first, and the numbered names count from 1 again.
void ResetAlarmActions();

// The recording a detection started is followed to its end, on every tick and also after the
// run has stopped; then a second protocol line says what became of it, for example
// "AVI: MOVE_1.AVI (1.2 s of 5 s: the disk is full)".
void FollowAlarmRecording(const DetectorSettings& settings);

// The name of the number-th picture or recording of a run: the number goes before the
// extension of the file's own name ("MOVE_.BMP", 2: "MOVE_2.BMP"), or at the end of a name
// without one ("MOVE", 2: "MOVE2").
std::string NumberedFileName(const std::string& fileName, unsigned number);

// The local date and time that begins a protocol line: "2026-12-25 17:35:42".
std::string ProtocolTime();

// Appends a whole protocol line. One that cannot be written is counted, and the next one that
// can be is preceded by "LOST: N protocol lines could not be written".
bool AppendProtocolLine(const DetectorSettings& settings, const std::string& line);

// The protocol line of a light change that the comparison took out, e.g. "LIGHT: +31 % ignored".
void ProtocolLightIgnored(const DetectorSettings& settings, int percent);

// The protocol line of one detection, ending in a line feed: local date and time, the
// detection's and the test's number, the difference and the threshold, what each action did.
std::string ProtocolLine(const DetectionRun& run, const DetectorSettings& settings, const AlarmReport& report);
