/*
 * Builds the two GStreamer pipelines that feed a recording, one that encodes pictures pushed into
 * it and one that captures sound. Both are put together in the same order: elements are added to
 * the pipeline, checked, linked, and only then given their caps and sample callback. The encoder
 * pipeline is returned without a state change, while the sound pipeline is taken to READY so that
 * a missing or busy device shows up at once. A failed build returns an empty pipeline handle, and
 * the elements already added go with their pipeline.
 */
#include "platform/capture/RecordingPipelines.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cstdio>

#include "platform/capture/VideoEncoders.h"

#include "platform/GstDiagnostics.h"

namespace capture {
namespace {

using platform::GErrorPtr;
using platform::GstBusPtr;
using platform::GstCapsPtr;
using platform::GstElementPtr;
using platform::GstMessagePtr;

// The bin takes over the new element's floating reference, so the pointer returned is borrowed and
// lasts as long as the bin. Null passes through for the caller to check.
GstElement* Add(GstElement* bin, const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element != nullptr) gst_bin_add(GST_BIN(bin), element);
  return element;
}

// A new pipeline has a floating reference; sinking it gives the handle a reference of its own to
// release.
GstElementPtr NewPipeline(const char* name) {
  return GstElementPtr(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(name))));
}

void SetCaps(GstElement* element, GstCapsPtr caps) { g_object_set(element, "caps", caps.get(), nullptr); }

// The appsink copies the callbacks, so the local struct may go. It keeps `user` as a bare pointer
// with no destroy notify, so that object must outlive the streaming.
void HandSamples(GstElement* sink, SampleCallback onSample, gpointer user) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, user, nullptr);
}

}  // namespace

// 4:2:0 JPEG frames are what every player's Motion JPEG decoder takes, and the H.264 profile
// that every player decodes.
EncoderPipeline MakeEncoderPipeline(const Compression& compression, unsigned keyFrameInterval, int pixelsPerSecond,
                                    SampleCallback onSample, gpointer user) {
  const bool h264 = compression.kind == Compression::Kind::kH264;
  EncoderPipeline encoder{NewPipeline("recording-encoder"), nullptr};
  GstElement* source = Add(encoder.pipeline.get(), "appsrc");
  GstElement* rate = h264 ? Add(encoder.pipeline.get(), "videorate") : nullptr;
  GstElement* convert = Add(encoder.pipeline.get(), "videoconvert");
  GstElement* planar = Add(encoder.pipeline.get(), "capsfilter");
  GstElement* coder = h264 ? MakeH264Encoder(compression.quality, keyFrameInterval, pixelsPerSecond)
                           : MakeJpegEncoder(compression.quality);
  GstElement* sink = Add(encoder.pipeline.get(), "appsink");
  // Added before the check below, so that when another element is missing the coder is freed with
  // the pipeline.
  if (coder != nullptr) gst_bin_add(GST_BIN(encoder.pipeline.get()), coder);
  // A null `rate` is a failure only for H.264, since Motion JPEG has no such element.
  if (source == nullptr || (h264 && rate == nullptr) || convert == nullptr || planar == nullptr || coder == nullptr ||
      sink == nullptr) {
    std::fprintf(stderr, "quorvane: the %s encoder cannot be made (%s)\n", h264 ? "H.264" : "Motion JPEG",
                 h264 ? "x264enc, gstreamer1.0-plugins-ugly" : "jpegenc, gstreamer1.0-plugins-good");
    return {};
  }
  // Null ends the argument list of gst_element_link_many, so a null `rate` cannot simply be passed
  // along; hence two calls.
  const bool linked = h264 ? gst_element_link_many(source, rate, convert, planar, coder, sink, nullptr)
                           : gst_element_link_many(source, convert, planar, coder, sink, nullptr);
  if (!linked) return {};
  SetCaps(planar, GstCapsPtr(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr)));
  // The recording bounds what waits here itself, and drops the rest.
  g_object_set(source, "format", GST_FORMAT_TIME, "max-bytes", static_cast<guint64>(0), nullptr);
  // Encoded frames are handed on as soon as they are ready, not held until their timestamps come
  // up on the clock.
  g_object_set(sink, "sync", FALSE, "emit-signals", FALSE, nullptr);
  HandSamples(sink, onSample, user);
  encoder.source = source;
  return encoder;
}

std::string TakeBusError(GstElement* pipeline) {
  GstBusPtr bus(gst_element_get_bus(pipeline));
  // Does not wait. Messages of other types queued before the error are dropped, and later errors
  // stay for the next call.
  GstMessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
  if (!message) return {};
  platform::ReportBusProblem(message.get());
  return platform::ProblemWords(message.get());
}

SoundPipeline OpenSoundPipeline(const std::string& description, int rate, int channels, SampleCallback onSample,
                                gpointer user) {
  GError* rawError = nullptr;
  // TRUE gives the bin ghost pads for the pads left unlinked inside it, so that it links below
  // like a single element.
  GstElement* source = gst_parse_bin_from_description(description.c_str(), TRUE, &rawError);
  const GErrorPtr error(rawError);
  if (source == nullptr || error != nullptr) {
    // A description that parses in part gives a bin and an error: it is not what was named.
    if (source != nullptr) gst_object_unref(gst_object_ref_sink(source));
    return {nullptr, "the sound input \"" + description + "\" cannot be made (" +
                         (error != nullptr ? error->message : "no such element") + ")"};
  }
  GstElementPtr sound = NewPipeline("recording-sound");
  gst_bin_add(GST_BIN(sound.get()), source);
  GstElement* convert = Add(sound.get(), "audioconvert");
  GstElement* resample = Add(sound.get(), "audioresample");
  GstElement* format = Add(sound.get(), "capsfilter");
  GstElement* sink = Add(sound.get(), "appsink");
  if (convert == nullptr || resample == nullptr || format == nullptr || sink == nullptr ||
      !gst_element_link_many(source, convert, resample, format, sink, nullptr)) {
    return {nullptr, "the sound input \"" + description + "\" cannot be linked to the recording"};
  }
  SetCaps(format, GstCapsPtr(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                                 rate, "channels", G_TYPE_INT, channels, "layout", G_TYPE_STRING,
                                                 "interleaved", nullptr)));
  // A source that is not live is paced by the clock.
  g_object_set(sink, "sync", TRUE, "emit-signals", FALSE, nullptr);
  HandSamples(sink, onSample, user);
  // READY opens the device without starting the flow of samples.
  if (gst_element_set_state(sound.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    // The words are taken before the change to NULL, which flushes the pipeline's bus and would
    // lose them.
    std::string words = TakeBusError(sound.get());
    gst_element_set_state(sound.get(), GST_STATE_NULL);
    return {nullptr, "the sound input cannot be opened (" + (words.empty() ? description : words) + ")"};
  }
  // autoaudiosrc picks its child on the way to READY, so this look comes after that change. The
  // search goes into nested bins and returns a reference, which `standIn` releases.
  if (GstElementPtr standIn{gst_bin_get_by_name(GST_BIN(source), "fake-auto-audio-src")}) {
    gst_element_set_state(sound.get(), GST_STATE_NULL);
    return {nullptr, "no sound input was found"};
  }
  return {std::move(sound), {}};
}

}  // namespace capture
