#include "platform/capture/GstFrameSink.h"

#include <gst/video/video.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/GstHandles.h"
#include "platform/ThreadHandOff.h"
#include "platform/capture/CaptureDriver.h"

namespace capture {

GstFrameSink::GstFrameSink(GstElement* appsink) {
  GstAppSink* sink = GST_APP_SINK(appsink);
  // Four bytes a pixel, which the preview draws as they are.
  const platform::GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
  gst_app_sink_set_caps(sink, caps.get());
  gst_app_sink_set_max_buffers(sink, 1);
  gst_app_sink_set_drop(sink, TRUE);
  gst_base_sink_set_last_sample_enabled(GST_BASE_SINK(appsink), FALSE);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &GstFrameSink::OnPreroll;
  callbacks.new_sample = &GstFrameSink::OnSample;
  gst_app_sink_set_callbacks(sink, &callbacks, this, nullptr);
  platform::HandOver(this);
}

GstFrameSink::~GstFrameSink() { platform::TakeOver(this); }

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
  if (const platform::GstSamplePtr sample{gst_app_sink_pull_preroll(appsink)}) {
    static_cast<GstFrameSink*>(self)->Take(sample.get(), GST_ELEMENT(appsink));
  }
  return GST_FLOW_OK;
}

GstFlowReturn GstFrameSink::OnSample(GstAppSink* appsink, gpointer self) {
  if (const platform::GstSamplePtr sample{gst_app_sink_pull_sample(appsink)}) {
    static_cast<GstFrameSink*>(self)->Take(sample.get(), GST_ELEMENT(appsink));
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
  const platform::GstClockPtr clock(gst_element_get_clock(appsink));
  const platform::GstClockPtr system(gst_system_clock_obtain());
  if (clock == nullptr || clock != system || !GST_CLOCK_TIME_IS_VALID(running)) return 0;
  return gst_element_get_base_time(appsink) + running;
}

// The buffer mapped read-only for as long as the result lives; the mapping holds its own
// reference to the buffer.
std::shared_ptr<const GstVideoFrame> MapReadOnly(GstVideoInfo* info, GstBuffer* buffer) {
  auto video = std::make_unique<GstVideoFrame>();
  if (!gst_video_frame_map(video.get(), info, buffer, GST_MAP_READ)) return nullptr;
  return std::shared_ptr<GstVideoFrame>(video.release(), [](GstVideoFrame* mapped) {
    // A pool may hand the buffer out again for the next frame to be painted into it.
    platform::HandOver(mapped->buffer);
    gst_video_frame_unmap(mapped);
    delete mapped;
  });
}

}  // namespace

void GstFrameSink::Take(GstSample* sample, GstElement* appsink) {
  const platform::StreamingCall call(this);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps) ||
      GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) {
    return;
  }
  // Sizes from outside are bounded before anything is computed from them.
  const int width = GST_VIDEO_INFO_WIDTH(&info);
  const int height = GST_VIDEO_INFO_HEIGHT(&info);
  if (width <= 0 || height <= 0 || width > kLargestFrameSide || height > kLargestFrameSide) {
    Refuse("is larger than the largest frame taken", width, height);
    return;
  }
  std::shared_ptr<const GstVideoFrame> video = MapReadOnly(&info, buffer);
  if (!video) {
    Refuse("cannot be read", width, height);
    return;
  }
  const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(video.get(), 0));
  const auto* mapped = static_cast<const std::uint8_t*>(video->map[0].data);
  const std::uint8_t* end = mapped + video->map[0].size;

  auto frame = std::make_shared<Frame>();
  frame->width = width;
  frame->height = height;
  frame->bytesPerPixel = 4;
  frame->stride = GST_VIDEO_FRAME_PLANE_STRIDE(video.get(), 0);
  if (data >= mapped && data < end) frame->pixels = FramePixels(video, data, static_cast<std::size_t>(end - data));
  frame->rateNumerator = GST_VIDEO_INFO_FPS_N(&info);
  frame->rateDenominator = GST_VIDEO_INFO_FPS_D(&info) > 0 ? GST_VIDEO_INFO_FPS_D(&info) : 1;
  frame->captureTime = CaptureTime(sample, buffer, appsink);
  if (!frame->IsWhole()) {
    Refuse("does not fit its buffer", width, height);
    return;
  }
  refusing_ = false;

  {
    std::lock_guard lock(listenerMutex_);
    if (listener_ != nullptr) listener_->OnFrame(*frame);
  }
  std::shared_ptr<const Frame> replaced = std::move(frame);
  {
    std::lock_guard lock(mutex_);
    newest_.swap(replaced);
  }
  ++taken_;
  // The replaced frame, if nobody holds it, gives its buffer back here, outside the lock.
}

// The frame before is no picture of the scene as it is now any more, so it goes too.
void GstFrameSink::Refuse(const char* why, int width, int height) {
  if (!refusing_) std::fprintf(stderr, "quorvane: a video frame of %d x %d pixels %s; it is dropped\n", width, height, why);
  refusing_ = true;
  std::shared_ptr<const Frame> replaced;
  std::lock_guard lock(mutex_);
  newest_.swap(replaced);
}

}  // namespace capture
