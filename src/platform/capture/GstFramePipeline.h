#pragma once
// A running capture pipeline: brought to PLAYING within a bounded wait, its bus read by a
// thread of its own (no GLib main loop runs in this program), looped at its end when asked,
// and set to NULL when it goes away. Once it fails (an unplugged camera, a broken file, a size
// or rate out of range) it gives no frames, so that nobody takes its last picture for the
// scene as it is now. Every error and warning on its bus leaves a line on standard error.

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/GstHandles.h"
#include "platform/capture/Frame.h"
#include "platform/capture/GstFrameSink.h"

namespace capture {

class GstFramePipeline {
 public:
  // The appsink that every pipeline given to Start ends in.
  static constexpr const char* kSinkName = "frames";

  // Takes over `pipeline` and waits until it plays and a first frame has reached the sink.
  // With `loop` the media starts again at its end. Null when the pipeline fails or does not
  // play within five seconds.
  static std::unique_ptr<GstFramePipeline> Start(platform::GstElementPtr pipeline, bool loop);
  ~GstFramePipeline();
  GstFramePipeline(const GstFramePipeline&) = delete;
  GstFramePipeline& operator=(const GstFramePipeline&) = delete;

  // Null once the pipeline has failed.
  std::shared_ptr<const Frame> LatestFrame() const { return failed_ ? nullptr : sink_->Latest(); }
  // True after an error on the bus, the end of a stream that is not looped, or MarkFailed.
  bool Failed() const { return failed_; }
  // For a source that is gone without a word on the bus. Any thread.
  void MarkFailed() { failed_ = true; }
  // Every frame from now on also goes to `listener` (null: to nobody), as GstFrameSink says.
  void SetFrameListener(FrameListener* listener) { sink_->SetListener(listener); }
  // The size agreed with the sink when the pipeline started.
  FrameSize VideoSize() const { return size_; }
  GstElement* Pipeline() const { return pipeline_.get(); }

 private:
  GstFramePipeline(platform::GstElementPtr pipeline, bool loop);
  bool Play();
  bool ReachState(GstState state, gint64 deadline);
  void WatchBus();
  // A frame that a decoder could not decode is dropped and counted, with one line for the
  // first; true for such a message.
  bool CountUndecodableFrame(GstMessage* message);
  // With undecodable frames and no good one for kLongestSilence, the camera has stopped.
  void WatchForGoodFrames();
  void CheckCaps(GstCaps* caps);
  static GstPadProbeReturn OnSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);

  platform::GstElementPtr pipeline_;
  platform::GstElementPtr appsink_;
  std::unique_ptr<GstFrameSink> sink_;
  const bool loop_;
  // Written by the sink's streaming thread before the first frame, read by the user-interface
  // thread once the pipeline plays.
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  FrameSize size_;
  std::atomic<bool> failed_{false};  // set by the bus thread, the sink's probe or MarkFailed
  // The bus thread's alone, and the destructor's once that thread has ended.
  std::uint64_t undecodable_ = 0;
  std::uint64_t undecodableSinceGoodFrame_ = 0;
  std::uint64_t framesSeen_ = 0;
  std::chrono::steady_clock::time_point lastGoodFrame_;
  std::thread busThread_;
};

// Links every video pad that `decoder` (a decodebin or uridecodebin) adds to the sink pad of
// `next`; other streams stay unlinked.
void LinkVideoPadsTo(GstElement* decoder, GstElement* next);

}  // namespace capture
