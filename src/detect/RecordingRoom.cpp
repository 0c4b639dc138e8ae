/*
 * Compares the free bytes of the recordings' folder with the recorder's data rate and words a
 * warning when less than ten minutes fit. RecordingRoomWarning answers on demand, while
 * WatchRecordingRoom runs on ticks and keeps its countdown and warned flag in `watch`, which
 * ResetRecordingRoomWatch has to clear before another run can warn.
 */
#include "detect/RecordingRoom.h"

#include <cstdio>

#include "capture/VideoCapture.h"
#include "detect/AlarmActions.h"
#include "platform/files/FileOperations.h"
#include "platform/files/FolderListing.h"
#include "platform/ui/String.h"
#include "settings/DetectorSettings.h"

namespace detection {
namespace {

// Belongs to the run: reset at START.
struct RoomWatch {
  bool warned = false;
  int ticksToNextLook = 0;
};
RoomWatch watch;

// What is free in the folder of the detection's recordings, when it is short.
std::optional<std::uint64_t> ShortRoom(const DetectorSettings& settings) {
  if (!settings.recordAvi) return std::nullopt;
  const std::optional<std::uint64_t> free = files::FreeBytes(files::FolderOf(settings.motionAviFileName));
  if (!free || !RoomIsShort(*free, videoCapture.RecordingBytesPerSecond(), kWarnedRecordingSeconds)) return std::nullopt;
  return free;
}

std::string Warning(const DetectorSettings& settings, std::uint64_t freeBytes) {
  return FormatString("Less than %d minutes of recording fit beside %s: %.0f MB free !", kWarnedRecordingSeconds / 60,
                      settings.motionAviFileName, static_cast<double>(freeBytes) / (1024.0 * 1024.0));
}

}  // namespace

bool RoomIsShort(std::uint64_t freeBytes, std::uint64_t bytesPerSecond, int seconds) {
  // The zero test comes first because it guards the division, which rounds down: at 1,000,000
  // bytes per second 599,999,999 bytes give 599, short of 600.
  return bytesPerSecond > 0 && freeBytes / bytesPerSecond < static_cast<std::uint64_t>(seconds);
}

std::optional<std::string> RecordingRoomWarning(const DetectorSettings& settings) {
  const std::optional<std::uint64_t> free = ShortRoom(settings);
  if (!free) return std::nullopt;
  return Warning(settings, *free);
}

void ResetRecordingRoomWatch() { watch = RoomWatch{}; }

void WatchRecordingRoom(const DetectorSettings& settings) {
  // Once warned, a run never asks the folder again. A fresh watch goes from 0 to -1, so the first
  // tick looks at once; after that 100 reaches 0 on the 100th tick.
  if (watch.warned || --watch.ticksToNextLook > 0) return;
  watch.ticksToNextLook = kWatchTicks;
  const std::optional<std::uint64_t> free = ShortRoom(settings);
  if (!free) return;
  watch.warned = true;
  const std::string warning = Warning(settings, *free);
  std::fprintf(stderr, "quorvane: %s\n", warning.c_str());
  if (!settings.createProtocol) return;
  AppendProtocolLine(settings, ProtocolTime() + "  DISK: " + warning + "\n");
}

}  // namespace detection
