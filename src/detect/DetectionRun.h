#pragma once
// The state of the detection run that the main window's ticks drive, and the run's steps
// without a window: each takes the run's state and the settings and says what the window
// is to show and what happened.

#include <cstdint>
#include <memory>
#include <string>

#include "detect/AlarmActions.h"
#include "platform/capture/SavedFrameFile.h"

struct DetectorSettings;

struct DetectionRun {
  bool active = false;
  std::int32_t tickCount = 0;       // ticks since START or the last test
  bool recording = false;           // a recording started by the run is in progress
  std::int32_t recordingTicks = 0;  // ticks counted while recording
  std::uint16_t cooldownTicks = 0;  // "OFTEN AS POSSIBLE" pauses after a detection
  std::int16_t testedCount = 0;     // wraps after 32767
  std::int16_t detectedCount = 0;   // wraps after 32767
  float lastDifference = 0.0f;      // percent, or -1
  // START.BMP as the run wrote it, so that each test compares from memory and reads back
  // neither file; the comparison checks that the file on disk is still this one.
  std::shared_ptr<const capture::SavedFrameFile> referenceFile;
  // The detector options' state: tests above the threshold since the last one at or below it
  // or the last detection, and whether the last test's light correction kept it below.
  std::int32_t testsAboveInARow = 0;
  bool lightIgnored = false;
  bool heldBySound = false;     // a waited alarm sound plays: no tick counts until its end
  bool endsAfterSound = false;  // the run ends once that sound is over
};

extern DetectionRun detectionRun;

namespace detection {

// The cooldown after a detection in "OFTEN AS POSSIBLE", in ticks.
constexpr std::uint16_t kCooldownTicks = 10;
constexpr std::int32_t kTicksPerSecond = 10;
// How long the recording countdown waits past its length for the recording's own end.
constexpr std::int32_t kRecordingGraceTicks = 10;

// The texts of the three statistics labels.
struct Statistics {
  std::string difference;
  std::string detections;
  std::string tests;
};
Statistics StatisticsOf(const DetectionRun& run);

// START's checks (a selected area of the video's size, an action, the empty protocol file)
// and the reference frame. Null when the run is active now, else the text of the refusal
// (the run is left as the checks found it).
const char* StartRun(DetectionRun& run, const DetectorSettings& settings);

struct TickOutcome {
  bool tested = false;            // a test was counted
  bool compared = false;          // the frames were compared: the statistics are new
  bool detected = false;          // the alarm actions ran; the sound is the window's to play
  bool recordingStarted = false;  // by the recording action
  bool endsRun = false;           // the first detection of "UNTIL THE FIRST DETECTION"
  AlarmReport alarms;
};
// One tick of an active run: the recording countdown, the cooldown, the test its mode asks
// for, the new reference and, on a detection, the alarm actions besides the sound. While a
// waited alarm sound plays the tick does nothing; the tick that finds it over reports the end
// of a run that was to end at that detection.
TickOutcome TickRun(DetectionRun& run, const DetectorSettings& settings);

// The alarm actions of a detection once it is counted; a recording they start is the run's.
AlarmReport RaiseAlarms(DetectionRun& run, const DetectorSettings& settings);

// The alarm sound of a detection: in a loop, or played to its end, which holds the run (no
// tick, no test) as a wait would, while the window goes on answering: a close request or STOP
// silences it. A run that `ends` at this detection then ends after the sound; true when it is
// to end now.
bool SoundAlarm(DetectionRun& run, const DetectorSettings& settings, bool ends);

// STOP without its window: the run's recording ends, the sound is silenced, the counters
// return to zero.
void StopRun(DetectionRun& run);

}  // namespace detection
