/*
 * Compares where a buffer is due by its time with the frames already handed on, and answers with
 * silence to add or frames to skip.
 */
#include "platform/capture/SoundAlignment.h"

#include <algorithm>

namespace capture {

SoundAlignment::Placement SoundAlignment::Place(std::uint64_t time, std::uint64_t frames, std::uint64_t position) {
  Placement placement;
  if (time == kNoTime) return placement;
  if (!placed_) {
    placed_ = true;
    // A first buffer at 5 s puts the origin at 3 s with 2 s of silence.
    const std::uint64_t lead = std::min(time, kLongestLead);
    origin_ = time - lead;
    placement.silence = FramesIn(lead);
    return placement;
  }
  const std::uint64_t due = time > origin_ ? FramesIn(time - origin_) : 0;
  const std::uint64_t tolerance = FramesIn(kTolerance);
  // At 44100 Hz the tolerance is 4410 frames; beyond it the whole difference is made up, not just
  // the excess.
  if (due > position + tolerance) placement.silence = std::min(due - position, FramesIn(kLongestGap));
  if (due + tolerance < position) placement.skipped = std::min(position - due, frames);
  return placement;
}

std::uint64_t SoundAlignment::FramesIn(std::uint64_t nanoseconds) const {
  // In two steps, so that no product overflows: whole seconds, then the rest.
  constexpr std::uint64_t kSecond = 1'000'000'000;
  return nanoseconds / kSecond * sampleRate_ + nanoseconds % kSecond * sampleRate_ / kSecond;
}

}  // namespace capture
