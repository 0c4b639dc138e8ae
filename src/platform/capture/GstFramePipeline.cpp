#include "platform/capture/GstFramePipeline.h"

#include <gst/video/video.h>

#include <cstdio>
#include <string>

#include "platform/GstDiagnostics.h"
#include "platform/ThreadHandOff.h"
#include "platform/capture/VideoLimits.h"

namespace capture {
namespace {

using platform::GstBusPtr;
using platform::GstCapsPtr;
using platform::GstElementPtr;
using platform::GstMessagePtr;
using platform::GstPadPtr;

constexpr gint64 kStartMicroseconds = 5 * G_USEC_PER_SEC;
constexpr GstClockTime kStatePoll = 50 * GST_MSECOND;
// How long a failed state change waits for the bus thread to tell the error behind it.
constexpr gint64 kErrorReportWait = G_USEC_PER_SEC / 2;
constexpr const char* kStopMessage = "quorvane-bus-stop";
// The bus is also read this often when it is quiet, to see whether good frames still come.
constexpr GstClockTime kBusPoll = 250 * GST_MSECOND;
// Undecodable frames and no good one for this long: the camera has stopped.
constexpr auto kLongestWithoutAGoodFrame = std::chrono::seconds(3);

// A decoder that posts an error for a frame it cannot decode would end the stream; every
// decoder is told to drop such a frame with a warning instead, however many come.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-errors") != nullptr) {
    g_object_set(element, "max-errors", -1, nullptr);
  }
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer next) {
  GstCapsPtr caps(gst_pad_get_current_caps(pad));
  if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
  const GstStructure* structure = gst_caps_get_size(caps.get()) > 0 ? gst_caps_get_structure(caps.get(), 0) : nullptr;
  if (structure == nullptr || !g_str_has_prefix(gst_structure_get_name(structure), "video/")) return;
  const GstPadPtr sinkPad(gst_element_get_static_pad(static_cast<GstElement*>(next), "sink"));
  if (!gst_pad_is_linked(sinkPad.get())) gst_pad_link(pad, sinkPad.get());
}

}  // namespace

void LinkVideoPadsTo(GstElement* decoder, GstElement* next) {
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), next);
}

std::unique_ptr<GstFramePipeline> GstFramePipeline::Start(GstElementPtr pipeline, bool loop) {
  std::unique_ptr<GstFramePipeline> running(new GstFramePipeline(std::move(pipeline), loop));
  if (!running->Play()) return nullptr;
  return running;
}

GstFramePipeline::GstFramePipeline(GstElementPtr pipeline, bool loop)
    : pipeline_(std::move(pipeline)), appsink_(gst_bin_get_by_name(GST_BIN(pipeline_.get()), kSinkName)), loop_(loop) {
  if (appsink_) {
    sink_ = std::make_unique<GstFrameSink>(appsink_.get());
    // The caps are looked at before any frame of that size reaches the sink.
    const GstPadPtr pad(gst_element_get_static_pad(appsink_.get(), "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstFramePipeline::OnSinkEvent, this, nullptr);
  }
  g_signal_connect(pipeline_.get(), "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
  lastGoodFrame_ = std::chrono::steady_clock::now();
  platform::HandOver(this);
  busThread_ = std::thread(&GstFramePipeline::WatchBus, this);
}

GstFramePipeline::~GstFramePipeline() {
  // The bus thread may be seeking; it ends before the state change so the two never overlap.
  const GstBusPtr bus(gst_element_get_bus(pipeline_.get()));
  gst_bus_post(bus.get(), gst_message_new_application(nullptr, gst_structure_new_empty(kStopMessage)));
  busThread_.join();
  gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  platform::TakeOver(this);
  if (undecodable_ > 0) {
    std::fprintf(stderr, "quorvane: pipeline %s dropped %llu camera frames that could not be decoded\n",
                 GST_ELEMENT_NAME(pipeline_.get()), static_cast<unsigned long long>(undecodable_));
  }
}

bool GstFramePipeline::Play() {
  const char* name = GST_ELEMENT_NAME(pipeline_.get());
  if (!sink_) {
    std::fprintf(stderr, "quorvane: pipeline %s has no frame sink\n", name);
    return false;
  }
  const gint64 deadline = g_get_monotonic_time() + kStartMicroseconds;
  if (!ReachState(GST_STATE_PAUSED, deadline)) return false;
  if (loop_) {
    // A segment seek makes the end of the media post SEGMENT_DONE instead of EOS, so the loop
    // restarts without a flush. Media that cannot seek simply plays once.
    if (gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT), 0) &&
        !ReachState(GST_STATE_PAUSED, deadline)) {
      return false;
    }
  }
  if (!ReachState(GST_STATE_PLAYING, deadline)) return false;
  size_ = {width_, height_};
  if (size_.width <= 0 || size_.height <= 0) {
    std::fprintf(stderr, "quorvane: pipeline %s plays without a picture size\n", name);
    return false;
  }
  GST_CAT_INFO(quorvane_debug, "pipeline %s plays at %dx%d", name, size_.width, size_.height);
  return true;
}

// Waits in short steps so that an error posted while the state change is still pending ends
// the wait at once instead of at the deadline.
bool GstFramePipeline::ReachState(GstState state, gint64 deadline) {
  const char* name = GST_ELEMENT_NAME(pipeline_.get());
  if (gst_element_set_state(pipeline_.get(), state) == GST_STATE_CHANGE_FAILURE) {
    std::fprintf(stderr, "quorvane: pipeline %s cannot go to %s\n", name, gst_element_state_get_name(state));
    return false;
  }
  while (!failed_) {
    switch (gst_element_get_state(pipeline_.get(), nullptr, nullptr, kStatePoll)) {
      case GST_STATE_CHANGE_SUCCESS:
      case GST_STATE_CHANGE_NO_PREROLL:
        return true;
      case GST_STATE_CHANGE_FAILURE:
        // The element that failed has posted its error before the state change failed; the
        // bus thread tells it in GStreamer's words, which a slow machine must not lose.
        for (const gint64 told = g_get_monotonic_time() + kErrorReportWait; !failed_ && g_get_monotonic_time() < told;) {
          g_usleep(1000);
        }
        if (!failed_) {
          std::fprintf(stderr, "quorvane: pipeline %s failed on its way to %s\n", name,
                       gst_element_state_get_name(state));
        }
        return false;
      case GST_STATE_CHANGE_ASYNC:
        if (g_get_monotonic_time() > deadline) {
          std::fprintf(stderr, "quorvane: pipeline %s did not reach %s in time\n", name,
                       gst_element_state_get_name(state));
          return false;
        }
        break;
    }
  }
  return false;
}

GstPadProbeReturn GstFramePipeline::OnSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer self) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const platform::StreamingCall call(self);
  auto* pipeline = static_cast<GstFramePipeline*>(self);
  pipeline->CheckCaps(caps);
  // Caps out of range never reach the sink: it stays unnegotiated and takes no frame.
  return pipeline->failed_ ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void GstFramePipeline::CheckCaps(GstCaps* caps) {
  const GstStructure* structure = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0)
                                                                                 : nullptr;
  gint width = 0;
  gint height = 0;
  gint numerator = 0;
  gint denominator = 1;
  if (structure != nullptr) {
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    gst_structure_get_fraction(structure, "framerate", &numerator, &denominator);
  }
  const std::string problem = VideoLimitProblem(width, height, numerator, denominator);
  if (!problem.empty()) {
    std::fprintf(stderr, "quorvane: pipeline %s refuses its video: %s\n", GST_ELEMENT_NAME(pipeline_.get()),
                 problem.c_str());
    failed_ = true;
    return;
  }
  GST_CAT_INFO(quorvane_debug, "pipeline %s delivers %" GST_PTR_FORMAT, GST_ELEMENT_NAME(pipeline_.get()), caps);
  width_ = width;
  height_ = height;
}

void GstFramePipeline::WatchBus() {
  const GstBusPtr bus(gst_element_get_bus(pipeline_.get()));
  for (bool running = true; running;) {
    const GstMessagePtr message(gst_bus_timed_pop(bus.get(), kBusPoll));
    WatchForGoodFrames();
    if (!message) continue;
    switch (GST_MESSAGE_TYPE(message.get())) {
      case GST_MESSAGE_APPLICATION:
        running = !gst_message_has_name(message.get(), kStopMessage);
        break;
      case GST_MESSAGE_ERROR:
        if (CountUndecodableFrame(message.get())) break;
        platform::ReportBusProblem(message.get());
        failed_ = true;
        break;
      case GST_MESSAGE_WARNING:
        if (CountUndecodableFrame(message.get())) break;
        platform::ReportBusProblem(message.get());
        break;
      case GST_MESSAGE_SEGMENT_DONE:
        if (loop_) {
          gst_element_seek(pipeline_.get(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0,
                           GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        }
        break;
      case GST_MESSAGE_EOS:
        // A stream that ends, and is not started again, has stopped giving pictures.
        if (!loop_ || !gst_element_seek_simple(pipeline_.get(), GST_FORMAT_TIME,
                                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                               0)) {
          GST_CAT_INFO(quorvane_debug, "pipeline %s ended", GST_ELEMENT_NAME(pipeline_.get()));
          failed_ = true;
        }
        break;
      case GST_MESSAGE_LATENCY:
        gst_bin_recalculate_latency(GST_BIN(pipeline_.get()));
        break;
      default:
        break;
    }
  }
}

bool GstFramePipeline::CountUndecodableFrame(GstMessage* message) {
  GError* raw = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) gst_message_parse_error(message, &raw, nullptr);
  else gst_message_parse_warning(message, &raw, nullptr);
  const platform::GErrorPtr error(raw);
  if (error == nullptr || !g_error_matches(error.get(), GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE)) return false;
  if (undecodable_++ == 0) {
    platform::ReportBusProblem(message);
    std::fprintf(stderr, "quorvane: pipeline %s: a camera frame cannot be decoded; such frames are dropped and counted\n",
                 GST_ELEMENT_NAME(pipeline_.get()));
  }
  ++undecodableSinceGoodFrame_;
  return true;
}

void GstFramePipeline::WatchForGoodFrames() {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t taken = sink_ ? sink_->FramesTaken() : 0;
  if (taken != framesSeen_) {
    framesSeen_ = taken;
    lastGoodFrame_ = now;
    undecodableSinceGoodFrame_ = 0;
    return;
  }
  if (undecodableSinceGoodFrame_ == 0 || failed_ || now - lastGoodFrame_ < kLongestWithoutAGoodFrame) return;
  std::fprintf(stderr, "quorvane: pipeline %s: no camera frame could be decoded for %lld s; the camera stopped\n",
               GST_ELEMENT_NAME(pipeline_.get()),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kLongestWithoutAGoodFrame).count()));
  failed_ = true;
}

}  // namespace capture
