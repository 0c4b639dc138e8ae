/*
 * Turns the clock's running time into recording time by subtracting the pauses that Look notes;
 * one mutex guards the pause list and the last look.
 */
#include "platform/capture/RecordingTimeline.h"

namespace capture {

std::uint64_t RecordingTimeline::Look(std::uint64_t now) {
  std::lock_guard lock(mutex_);
  // The pause began when the last look was due at the latest; what came before it counts.
  if (now > lastLook_ + kLongestLook) {
    // With a last look at 10 s and `now` at 15 s, the pause starts at 10.05 s and lasts 4.95 s.
    const std::uint64_t start = lastLook_ + kLongestLook / 20;
    pauses_.push_back({start, now - start});
  }
  // Threads may arrive with older times; the last look never moves back.
  if (now > lastLook_) lastLook_ = now;
  return MapLocked(now);
}

std::uint64_t RecordingTimeline::Map(std::uint64_t runningTime) const {
  std::lock_guard lock(mutex_);
  return MapLocked(runningTime);
}

std::uint64_t RecordingTimeline::Paused() const {
  std::lock_guard lock(mutex_);
  std::uint64_t paused = 0;
  for (const Pause& pause : pauses_) paused += pause.length;
  return paused;
}

std::uint64_t RecordingTimeline::MapLocked(std::uint64_t runningTime) const {
  std::uint64_t leftOut = 0;
  for (const Pause& pause : pauses_) {
    if (runningTime <= pause.start) break;
    leftOut += runningTime < pause.start + pause.length ? runningTime - pause.start : pause.length;
  }
  return runningTime - leftOut;
}

}  // namespace capture
