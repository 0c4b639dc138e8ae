/*
 * Re-encodes one AVI clip twice through GStreamer, first to Motion JPEG and then to H.264, and
 * prints how large and how faithful each result is. Each pass writes a temporary AVI into the
 * caller's folder, takes its size over the clip's duration, has ffmpeg compare it with the clip,
 * and deletes it before the next pass. GStreamer has to be initialised before the first pipeline
 * is built, and a clip without video or duration is turned away before any encoding.
 */
#include "CodecQuality.h"

#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/AviProbe.h"
#include "platform/GStreamer.h"
#include "platform/capture/Compression.h"
#include "platform/capture/VideoEncoders.h"

namespace {

using capture::Compression;

// Megabytes are 10^6 bytes of the whole AVI file, container included, per second of the clip. The
// PSNR is in dB and stays 0 when ffmpeg reports no average.
struct Encoded {
  double megabytesPerSecond = 0;
  double psnr = 0;
};

// filesrc ! avidemux ! videoconvert ! I420 ! encoder ! avimux ! filesink, run to its end.
bool Encode(const std::string& clip, Compression::Kind kind, int width, int height, const std::string& output) {
  GstElement* pipeline = gst_pipeline_new("bench-encode");
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* demux = gst_element_factory_make("avidemux", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* planar = gst_element_factory_make("capsfilter", nullptr);
  GstElement* coder = kind == Compression::Kind::kH264
                          ? capture::MakeH264Encoder(Compression::kDefaultQuality, 30, width * height * 30)
                          : capture::MakeJpegEncoder(Compression::kDefaultQuality);
  GstElement* mux = gst_element_factory_make("avimux", nullptr);
  GstElement* sink = gst_element_factory_make("filesink", nullptr);
  // The bin takes over the elements' floating references, so releasing the pipeline at the end
  // releases them too.
  gst_bin_add_many(GST_BIN(pipeline), source, demux, convert, planar, coder, mux, sink, nullptr);
  g_object_set(source, "location", clip.c_str(), nullptr);
  g_object_set(sink, "location", output.c_str(), nullptr);
  // Both encoders get the same 4:2:0 input, so what the conversion loses in colour counts equally
  // against each.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
  g_object_set(planar, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_element_link(source, demux);
  gst_element_link_many(convert, planar, coder, mux, sink, nullptr);
  // avidemux adds its source pads only after reading the file's headers, so this link has to wait
  // until the pipeline runs. Once the converter's single input is taken, later pads are left
  // alone.
  g_signal_connect(demux, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer next) {
                     GstPad* input = gst_element_get_static_pad(GST_ELEMENT(next), "sink");
                     if (!gst_pad_is_linked(input)) gst_pad_link(pad, input);
                     gst_object_unref(input);
                   }),
                   convert);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits without a time limit. End of stream arrives only after avimux has finished the file, so
  // the size and the PSNR are taken from a complete AVI.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool done = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return done;
}

double Psnr(const std::string& encoded, const std::string& clip) {
  const std::string text = CommandOutput("ffmpeg -nostdin -hide_banner -i '" + encoded + "' -i '" + clip +
                                         "' -lavfi psnr -f null - 2>&1");
  // ffmpeg logs to stderr, hence the 2>&1 above. The number follows the 8 characters of the label,
  // and atof stops at the next space: "average:38.12 min:" gives 38.12.
  const std::size_t at = text.rfind("average:");
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 8);
}

}  // namespace

void ReportCodecQuality(const std::string& clip, const std::string& label, const std::string& folder) {
  platform::EnsureGStreamer();
  const AviFile probed = ProbeAvi(clip);
  const AviStream* video = probed.Stream("video");
  if (video == nullptr || probed.duration <= 0) {
    std::fprintf(stderr, "%s: no clip to measure\n", clip.c_str());
    return;
  }
  Encoded results[2];
  // Index 0 is Motion JPEG and index 1 is H.264; the final line relies on this order.
  const Compression::Kind kinds[2] = {Compression::Kind::kMotionJpeg, Compression::Kind::kH264};
  for (int i = 0; i < 2; ++i) {
    const std::string output = folder + "/encoded" + std::to_string(i) + ".avi";
    if (!Encode(clip, kinds[i], video->width, video->height, output)) {
      std::fprintf(stderr, "%s: the encoder did not run\n", clip.c_str());
      return;
    }
    std::error_code ignored;
    // 30,000,000 bytes for a 10 s clip give 3.00 MB/s.
    results[i].megabytesPerSecond = static_cast<double>(std::filesystem::file_size(output, ignored)) / 1e6 / probed.duration;
    results[i].psnr = Psnr(output, clip);
    std::filesystem::remove(output, ignored);
  }
  std::printf("%s %dx%d: Motion JPEG %.2f MB/s PSNR %.1f dB; H.264 %.3f MB/s PSNR %.1f dB, 1/%.1f of Motion JPEG\n",
              label.c_str(), video->width, video->height, results[0].megabytesPerSecond, results[0].psnr,
              results[1].megabytesPerSecond, results[1].psnr, results[0].megabytesPerSecond / results[1].megabytesPerSecond);
}
