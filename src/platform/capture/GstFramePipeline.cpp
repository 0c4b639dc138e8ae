#include "platform/capture/GstFramePipeline.h"

#include <gst/video/video.h>

namespace capture {
namespace {

constexpr gint64 kStartMicroseconds = 5 * G_USEC_PER_SEC;
constexpr GstClockTime kStatePoll = 50 * GST_MSECOND;
constexpr const char* kStopMessage = "quorvane-bus-stop";

void OnPadAdded(GstElement*, GstPad* pad, gpointer next) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* structure = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  const bool video = structure != nullptr && g_str_has_prefix(gst_structure_get_name(structure), "video/");
  gst_caps_unref(caps);
  if (!video) return;
  GstPad* sinkPad = gst_element_get_static_pad(static_cast<GstElement*>(next), "sink");
  if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

}  // namespace

void LinkVideoPadsTo(GstElement* decoder, GstElement* next) {
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), next);
}

std::unique_ptr<GstFramePipeline> GstFramePipeline::Start(GstElement* pipeline, bool loop) {
  std::unique_ptr<GstFramePipeline> running(new GstFramePipeline(pipeline, loop));
  if (!running->Play()) return nullptr;
  return running;
}

GstFramePipeline::GstFramePipeline(GstElement* pipeline, bool loop) : pipeline_(pipeline), loop_(loop) {
  GstElement* appsink = gst_bin_get_by_name(GST_BIN(pipeline_), kSinkName);
  if (appsink != nullptr) {
    sink_ = std::make_unique<GstFrameSink>(appsink);
    gst_object_unref(appsink);
  }
  busThread_ = std::thread(&GstFramePipeline::WatchBus, this);
}

GstFramePipeline::~GstFramePipeline() {
  // The bus thread may be seeking; it ends before the state change so the two never overlap.
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty(kStopMessage)));
  gst_object_unref(bus);
  busThread_.join();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

bool GstFramePipeline::Play() {
  if (!sink_) return false;
  const gint64 deadline = g_get_monotonic_time() + kStartMicroseconds;
  if (!ReachState(GST_STATE_PAUSED, deadline)) return false;
  if (loop_) {
    // A segment seek makes the end of the media post SEGMENT_DONE instead of EOS, so the loop
    // restarts without a flush. Media that cannot seek simply plays once.
    if (gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), 0) &&
        !ReachState(GST_STATE_PAUSED, deadline)) {
      return false;
    }
  }
  if (!ReachState(GST_STATE_PLAYING, deadline)) return false;
  size_ = NegotiatedSize();
  return size_.width > 0 && size_.height > 0;
}

// Waits in short steps so that an error posted while the state change is still pending ends
// the wait at once instead of at the deadline.
bool GstFramePipeline::ReachState(GstState state, gint64 deadline) {
  if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) return false;
  while (!failed_) {
    switch (gst_element_get_state(pipeline_, nullptr, nullptr, kStatePoll)) {
      case GST_STATE_CHANGE_SUCCESS:
      case GST_STATE_CHANGE_NO_PREROLL:
        return true;
      case GST_STATE_CHANGE_FAILURE:
        return false;
      case GST_STATE_CHANGE_ASYNC:
        if (g_get_monotonic_time() > deadline) return false;
        break;
    }
  }
  return false;
}

void GstFramePipeline::WatchBus() {
  GstBus* bus = gst_element_get_bus(pipeline_);
  for (bool running = true; running;) {
    GstMessage* message = gst_bus_timed_pop(bus, GST_CLOCK_TIME_NONE);
    if (message == nullptr) continue;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_APPLICATION:
        running = !gst_message_has_name(message, kStopMessage);
        break;
      case GST_MESSAGE_ERROR:
        failed_ = true;
        break;
      case GST_MESSAGE_SEGMENT_DONE:
        if (loop_) {
          gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0,
                           GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        }
        break;
      case GST_MESSAGE_EOS:
        // A stream that ends, and is not started again, has stopped giving pictures.
        if (!loop_ || !gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                               0)) {
          failed_ = true;
        }
        break;
      case GST_MESSAGE_LATENCY:
        gst_bin_recalculate_latency(GST_BIN(pipeline_));
        break;
      default:
        break;
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
}

FrameSize GstFramePipeline::NegotiatedSize() const {
  FrameSize size;
  GstElement* appsink = gst_bin_get_by_name(GST_BIN(pipeline_), kSinkName);
  GstPad* pad = gst_element_get_static_pad(appsink, "sink");
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, caps)) size = {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
  gst_object_unref(appsink);
  return size;
}

}  // namespace capture
