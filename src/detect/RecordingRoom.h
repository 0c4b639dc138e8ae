#pragma once
// Whether the folder of the detection's recordings holds 10 more minutes of recording at the
// current picture, rate and compression: told before START, and once in a run while it records.

#include <cstdint>
#include <optional>
#include <string>

struct DetectorSettings;

namespace detection {

constexpr int kWarnedRecordingSeconds = 10 * 60;

// The warning's text when a recording action is chosen and its folder holds less than 10
// minutes; none when it holds them or cannot be asked.
std::optional<std::string> RecordingRoomWarning(const DetectorSettings& settings);

// At START: the run has not warned yet.
void ResetRecordingRoomWatch();

// On a tick of a run that records: the first time the room is short, one protocol line and one
// standard-error line; the folder is asked every `kWatchTicks` ticks.
constexpr int kWatchTicks = 100;
void WatchRecordingRoom(const DetectorSettings& settings);

// The pure rule: `freeBytes` short of `seconds` at `bytesPerSecond` (0: not known, never short).
bool RoomIsShort(std::uint64_t freeBytes, std::uint64_t bytesPerSecond, int seconds);

}  // namespace detection
