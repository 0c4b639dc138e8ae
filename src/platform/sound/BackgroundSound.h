#pragma once
// A sound that plays in the background, once or in a loop, until it ends or is destroyed.
//
// Ownership: the thread that makes and destroys the object (the user-interface thread) owns the
// pipeline and alone changes its state. A loop has a watcher thread that only pops the
// pipeline's bus and restarts the segment at each SEGMENT_DONE; it ends at an ERROR or at the
// application message that the destructor posts on the bus. The destructor joins the watcher
// before the pipeline is torn down, so the watcher never sees a pipeline being destroyed.

#include <memory>
#include <thread>

#include "platform/sound/WavPipeline.h"

namespace platform::sound {

class BackgroundSound {
 public:
  // `pipeline` has been started with Start(loop).
  BackgroundSound(std::unique_ptr<WavPipeline> pipeline, bool loop);
  ~BackgroundSound();
  BackgroundSound(const BackgroundSound&) = delete;
  BackgroundSound& operator=(const BackgroundSound&) = delete;

  // A sound played once has ended; a loop plays until it is destroyed.
  bool HasEnded() { return !watcher_.joinable() && pipeline_->HasEnded(); }

 private:
  void RepeatUntilStopped();

  std::unique_ptr<WavPipeline> pipeline_;
  std::thread watcher_;
};

}  // namespace platform::sound
