#pragma once
// The recording's own time: the clock's running time less the stretches in which the process
// did not run (SIGSTOP, a debugger, a paused virtual machine, a suspend on a clock that counts
// it). No clock of the process leaves those out, so they are found by the recording's own
// threads: each one that runs tells the time it sees, and when none has seen the clock for
// longer than any of them ever waits, the process was stopped in between.
//
// Safe from any thread.

#include <cstdint>
#include <mutex>
#include <vector>

namespace capture {

class RecordingTimeline {
 public:
  // A gap this long between two looks at the clock is a pause: the writer looks every 50 ms.
  static constexpr std::uint64_t kLongestLook = 1'000'000'000;  // nanoseconds

  // The recording's time of the clock's running time `now`, noting a pause that ended now.
  std::uint64_t Look(std::uint64_t now);
  // The recording's time of an earlier running time: one within a pause is its start.
  std::uint64_t Map(std::uint64_t runningTime) const;
  // Nanoseconds left out so far.
  std::uint64_t Paused() const;

 private:
  struct Pause {
    std::uint64_t start;   // running time
    std::uint64_t length;
  };
  std::uint64_t MapLocked(std::uint64_t runningTime) const;

  mutable std::mutex mutex_;
  std::uint64_t lastLook_ = 0;
  std::vector<Pause> pauses_;  // in order
};

}  // namespace capture
