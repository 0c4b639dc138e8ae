/*
 * Repeats a loop from a watcher thread that sleeps on the pipeline's bus; a sound played once gets
 * no thread.
 */
#include "platform/sound/BackgroundSound.h"

#include "platform/GstDiagnostics.h"
#include "platform/GstHandles.h"

namespace platform::sound {

BackgroundSound::BackgroundSound(std::unique_ptr<WavPipeline> pipeline, bool loop) : pipeline_(std::move(pipeline)) {
  if (loop) watcher_ = std::thread(&BackgroundSound::RepeatUntilStopped, this);
}

BackgroundSound::~BackgroundSound() {
  // A sound played once has no watcher to join.
  if (!watcher_.joinable()) return;
  // The watcher waits without a timeout, so this message must be posted before the join, which
  // could otherwise block forever.
  gst_bus_post(pipeline_->Bus(), gst_message_new_application(nullptr, gst_structure_new_empty("stop")));
  watcher_.join();
}

void BackgroundSound::RepeatUntilStopped() {
  const auto wanted =
      static_cast<GstMessageType>(GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION);
  for (;;) {
    const GstMessagePtr message(gst_bus_timed_pop_filtered(pipeline_->Bus(), GST_CLOCK_TIME_NONE, wanted));
    ReportBusProblem(message.get());
    if (GST_MESSAGE_TYPE(message.get()) != GST_MESSAGE_SEGMENT_DONE) return;
    pipeline_->RestartSegment();
  }
}

}  // namespace platform::sound
