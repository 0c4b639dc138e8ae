#include "platform/capture/GstFrameSink.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "platform/capture/CaptureDriver.h"

namespace capture {

GstFrameSink::GstFrameSink(GstElement* appsink) {
  GstAppSink* sink = GST_APP_SINK(appsink);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
  gst_app_sink_set_caps(sink, caps);
  gst_caps_unref(caps);
  gst_app_sink_set_max_buffers(sink, 1);
  gst_app_sink_set_drop(sink, TRUE);
  gst_base_sink_set_last_sample_enabled(GST_BASE_SINK(appsink), FALSE);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &GstFrameSink::OnPreroll;
  callbacks.new_sample = &GstFrameSink::OnSample;
  gst_app_sink_set_callbacks(sink, &callbacks, this, nullptr);
}

std::shared_ptr<const Frame> GstFrameSink::Latest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

void GstFrameSink::SetListener(FrameListener* listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = listener;
}

// The preroll buffer is kept too, so that a frame is there as soon as the pipeline plays.
GstFlowReturn GstFrameSink::OnPreroll(GstAppSink* appsink, gpointer self) {
  if (GstSample* sample = gst_app_sink_pull_preroll(appsink)) {
    static_cast<GstFrameSink*>(self)->Take(sample, GST_ELEMENT(appsink));
    gst_sample_unref(sample);
  }
  return GST_FLOW_OK;
}

GstFlowReturn GstFrameSink::OnSample(GstAppSink* appsink, gpointer self) {
  if (GstSample* sample = gst_app_sink_pull_sample(appsink)) {
    static_cast<GstFrameSink*>(self)->Take(sample, GST_ELEMENT(appsink));
    gst_sample_unref(sample);
  }
  return GST_FLOW_OK;
}

namespace {

// The buffer's time on GStreamer's system clock, when its pipeline runs on that clock (as
// camera pipelines without a clock of their own do); 0 otherwise.
std::uint64_t CaptureTime(GstSample* sample, GstBuffer* buffer, GstElement* appsink) {
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (segment == nullptr || !GST_BUFFER_PTS_IS_VALID(buffer)) return 0;
  const GstClockTime running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  GstClock* clock = gst_element_get_clock(appsink);
  GstClock* system = gst_system_clock_obtain();
  const bool onSystemClock = clock != nullptr && clock == system;
  if (clock != nullptr) gst_object_unref(clock);
  gst_object_unref(system);
  if (!onSystemClock || !GST_CLOCK_TIME_IS_VALID(running)) return 0;
  return gst_element_get_base_time(appsink) + running;
}

}  // namespace

void GstFrameSink::Take(GstSample* sample, GstElement* appsink) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps) ||
      GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR) {
    return;
  }
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) return;

  std::shared_ptr<Frame> frame = spare_ ? std::move(spare_) : std::make_shared<Frame>();
  frame->width = GST_VIDEO_FRAME_WIDTH(&video);
  frame->height = GST_VIDEO_FRAME_HEIGHT(&video);
  frame->stride = 3 * frame->width;
  frame->rateNumerator = GST_VIDEO_INFO_FPS_N(&info);
  frame->rateDenominator = GST_VIDEO_INFO_FPS_D(&info) > 0 ? GST_VIDEO_INFO_FPS_D(&info) : 1;
  frame->captureTime = CaptureTime(sample, buffer, appsink);
  frame->pixels.resize(static_cast<std::size_t>(frame->stride) * frame->height);
  const auto* source = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
    std::copy(row, row + frame->stride, frame->Row(y));
  }
  gst_video_frame_unmap(&video);

  {
    std::lock_guard lock(listenerMutex_);
    if (listener_ != nullptr) listener_->OnFrame(*frame);
  }
  {
    std::lock_guard lock(mutex_);
    newest_.swap(frame);
  }
  // The replaced frame can no longer be reached through newest_, so once its count is one no
  // reader has it; the fence orders the readers' last use before our next write into it.
  if (frame && frame.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);
    spare_ = std::move(frame);
  }
}

}  // namespace capture
