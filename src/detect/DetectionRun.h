#pragma once
// The state of the detection run that the main window's ticks drive.

#include <cstdint>

struct DetectionRun {
  bool active = false;
  std::int32_t tickCount = 0;       // ticks since START or the last test
  bool recording = false;           // a recording started by the run is in progress
  std::int32_t recordingTicks = 0;  // ticks counted while recording
  std::uint16_t cooldownTicks = 0;  // "OFTEN AS POSSIBLE" pauses after a detection
  std::int16_t testedCount = 0;     // wraps after 32767
  std::int16_t detectedCount = 0;   // wraps after 32767
  float lastDifference = 0.0f;      // percent, or -1
};

extern DetectionRun detectionRun;

namespace detection {
// The cooldown after a detection in "OFTEN AS POSSIBLE", in ticks.
constexpr std::uint16_t kCooldownTicks = 10;
constexpr std::int32_t kTicksPerSecond = 10;
}  // namespace detection
