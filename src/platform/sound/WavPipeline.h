#pragma once
// One WAV file in a prerolled pipeline: filesrc ! wavparse ! audioconvert ! audioresample ! sink.

#include <gst/gst.h>

#include <chrono>
#include <memory>

#include "platform/GstHandles.h"

namespace platform::sound {

class WavPipeline {
 public:
  // Null when the file is no WAV file with samples to play or the pipeline does not preroll;
  // returns as soon as either is known.
  static std::unique_ptr<WavPipeline> Open(const char* fileName);
  ~WavPipeline();
  WavPipeline(const WavPipeline&) = delete;
  WavPipeline& operator=(const WavPipeline&) = delete;

  // Plays from the start to the end of the file and returns then. A sink that stops taking data
  // cannot hold the caller past the file's duration plus a margin.
  void PlayToEnd();

  // Starts playing and returns at once. With `loop`, the file is played as a segment that posts
  // SEGMENT_DONE instead of EOS at its end, so RestartSegment() can repeat it without a gap.
  [[nodiscard]] bool Start(bool loop);
  void RestartSegment();
  // Without waiting: whether a sound begun by Start(false) has reached its end, failed, or
  // outlived its duration plus the margin that bounds PlayToEnd() too.
  bool HasEnded();

  GstBus* Bus() const { return bus_.get(); }

 private:
  explicit WavPipeline(GstElementPtr pipeline);

  GstElementPtr pipeline_;
  GstBusPtr bus_;
  GstClockTime duration_ = 0;
  std::chrono::steady_clock::time_point endBy_;
  bool ended_ = false;
};

}  // namespace platform::sound
