#pragma once
// Where the sound's buffers go in the file, so that the sound stays in step with the pictures.
// The first buffer is placed by its time once, with at most kLongestLead of silence before
// it; after that the sound follows on, and only a buffer that is off by more than kTolerance
// (a pause of the process, samples a sound input lost) is moved back into step: silence for
// sound that is missing, or its own start left out for sound that the pictures left out.

#include <cstdint>

namespace capture {

class SoundAlignment {
 public:
  static constexpr std::uint64_t kLongestLead = 2'000'000'000;  // nanoseconds
  static constexpr std::uint64_t kTolerance = 100'000'000;
  static constexpr std::uint64_t kLongestGap = 10'000'000'000;  // of silence put in at once

  struct Placement {
    std::uint64_t silence = 0;  // sample frames of silence before the buffer
    std::uint64_t skipped = 0;  // sample frames of the buffer's start left out
  };

  explicit SoundAlignment(int sampleRate) : sampleRate_(static_cast<std::uint64_t>(sampleRate)) {}

  // A buffer of `frames` sample frames at the recording's time `time` (kNoTime: unknown), when
  // `position` sample frames were handed on before it.
  Placement Place(std::uint64_t time, std::uint64_t frames, std::uint64_t position);

  static constexpr std::uint64_t kNoTime = UINT64_MAX;

 private:
  std::uint64_t FramesIn(std::uint64_t nanoseconds) const;

  std::uint64_t sampleRate_;
  bool placed_ = false;
  std::uint64_t origin_ = 0;  // the recording's time of the file's first sample frame
};

}  // namespace capture
