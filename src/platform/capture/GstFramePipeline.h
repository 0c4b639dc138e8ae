#pragma once
// A running capture pipeline: brought to PLAYING within a bounded wait, its bus read by a
// thread of its own (no GLib main loop runs in this program), looped at its end when asked,
// and set to NULL when it goes away.

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/capture/Frame.h"
#include "platform/capture/GstFrameSink.h"

namespace capture {

class GstFramePipeline {
 public:
  // The appsink that every pipeline given to Start ends in.
  static constexpr const char* kSinkName = "frames";

  // Takes over `pipeline` (a full reference) and waits until it plays and a first frame has
  // reached the sink. With `loop` the media starts again at its end. Null when the pipeline
  // fails or does not play within five seconds.
  static std::unique_ptr<GstFramePipeline> Start(GstElement* pipeline, bool loop);
  ~GstFramePipeline();
  GstFramePipeline(const GstFramePipeline&) = delete;
  GstFramePipeline& operator=(const GstFramePipeline&) = delete;

  std::shared_ptr<const Frame> LatestFrame() const { return sink_->Latest(); }
  // The size agreed with the sink when the pipeline started.
  FrameSize VideoSize() const { return size_; }

 private:
  GstFramePipeline(GstElement* pipeline, bool loop);
  bool Play();
  bool ReachState(GstState state, gint64 deadline);
  void WatchBus();
  FrameSize NegotiatedSize() const;

  GstElement* pipeline_;
  std::unique_ptr<GstFrameSink> sink_;
  const bool loop_;
  FrameSize size_;
  std::atomic<bool> failed_{false};  // set by the bus thread, read by Start
  std::thread busThread_;
};

// Links every video pad that `decoder` (a decodebin or uridecodebin) adds to the sink pad of
// `next`; other streams stay unlinked.
void LinkVideoPadsTo(GstElement* decoder, GstElement* next);

}  // namespace capture
