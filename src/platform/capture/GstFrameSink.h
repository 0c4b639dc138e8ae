#pragma once
// The end of every capture pipeline: an appsink whose samples become Frames, of which only the
// newest is kept for the user-interface thread. A Frame holds its sample's buffer, mapped
// read-only, so nothing is copied and nothing that somebody still reads is written again.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/capture/Frame.h"

namespace capture {

class FrameListener;

class GstFrameSink {
 public:
  // Sets `appsink` up for BGRx frames, one at a time, and takes every sample it receives. The
  // pipeline must be set to NULL before this object goes away.
  explicit GstFrameSink(GstElement* appsink);
  ~GstFrameSink();
  GstFrameSink(const GstFrameSink&) = delete;
  GstFrameSink& operator=(const GstFrameSink&) = delete;

  std::shared_ptr<const Frame> Latest() const;
  // How many frames were taken so far; any thread.
  std::uint64_t FramesTaken() const { return taken_; }

  // From the user-interface thread: every frame from now on also goes to `listener` (null:
  // none). Once this returns, the previous listener is not running and is not called again.
  void SetListener(FrameListener* listener);

 private:
  static GstFlowReturn OnPreroll(GstAppSink* appsink, gpointer self);
  static GstFlowReturn OnSample(GstAppSink* appsink, gpointer self);
  void Take(GstSample* sample, GstElement* appsink);
  // One line on standard error for the first of a run of refused samples; the newest frame
  // goes too.
  void Refuse(const char* why, int width, int height);

  // newest_ is written by the pipeline's streaming thread and read by the user-interface
  // thread, both under mutex_; a reader keeps its frame, and so the buffer, alive through its
  // own shared_ptr.
  mutable std::mutex mutex_;
  std::shared_ptr<const Frame> newest_;
  std::atomic<std::uint64_t> taken_{0};
  // The streaming thread's alone: whether the last sample was refused.
  bool refusing_ = false;
  // Set by the user-interface thread, called by the streaming thread, both under
  // listenerMutex_: holding it through the call is what lets SetListener promise that an old
  // listener is done.
  std::mutex listenerMutex_;
  FrameListener* listener_ = nullptr;
};

}  // namespace capture
