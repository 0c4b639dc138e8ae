#include "platform/capture/VideoEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {
namespace {

// Above this rate of pixels (1280x720 at 30 frames/s) x264's fastest presets keep up on two cores.
constexpr int kLargePixelRate = 1280 * 720 * 30;

GstElement* MakeOwned(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  return element != nullptr ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

}  // namespace

GstElement* MakeJpegEncoder(int quality) {
  GstElement* jpeg = gst_element_factory_make("jpegenc", nullptr);
  if (jpeg != nullptr) g_object_set(jpeg, "quality", std::clamp(quality, 1, 100), nullptr);
  return jpeg;
}

// Quality 100 gives factor 21 and the default 85 factor 26, where x264 keeps a camera's
// picture above 40 dB at a tenth of Motion JPEG's size or less (bench/recording); quality 1
// gives 50, the coarsest.
int H264QualityFactor(int quality) {
  return std::clamp(static_cast<int>(std::lround(51 - 0.3 * std::clamp(quality, 1, 100))), 0, 50);
}

unsigned H264KilobitsPerSecond(int pixelsPerSecond) {
  return static_cast<unsigned>(std::clamp(pixelsPerSecond / 2000, 1000, 100000));
}

// zerolatency: no frames held back for look-ahead, so that what the recording drains at its end
// is at most one frame; main profile, which every player decodes.
GstElement* MakeH264Encoder(int quality, unsigned keyFrameInterval, int pixelsPerSecond) {
  const platform::GstElementPtr x264Owned(MakeOwned("x264enc"));
  const platform::GstElementPtr streamOwned(MakeOwned("capsfilter"));
  if (!x264Owned || !streamOwned) return nullptr;
  GstElement* x264 = x264Owned.get();
  GstElement* stream = streamOwned.get();
  gst_util_set_object_arg(G_OBJECT(x264), "tune", "zerolatency");
  gst_util_set_object_arg(G_OBJECT(x264), "pass", "qual");
  gst_util_set_object_arg(G_OBJECT(x264), "speed-preset", pixelsPerSecond > kLargePixelRate ? "superfast" : "veryfast");
  // x264enc caps the rate of constant quality at its "bitrate", 2 Mbit/s unless told.
  const guint kilobitsPerSecond = H264KilobitsPerSecond(pixelsPerSecond);
  g_object_set(x264, "bframes", 0u, "threads", 2u, "quantizer", static_cast<guint>(H264QualityFactor(quality)),
               "key-int-max", std::max(keyFrameInterval, 1u), "bitrate", kilobitsPerSecond, nullptr);
  platform::GstCapsPtr caps(gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream",
                                                "alignment", G_TYPE_STRING, "au", "profile", G_TYPE_STRING, "main",
                                                nullptr));
  g_object_set(stream, "caps", caps.get(), nullptr);
  GstElement* bin = gst_bin_new("h264");
  gst_bin_add_many(GST_BIN(bin), x264, stream, nullptr);
  gst_element_link(x264, stream);
  platform::GstPadPtr input(gst_element_get_static_pad(x264, "sink"));
  platform::GstPadPtr output(gst_element_get_static_pad(stream, "src"));
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", input.get()));
  gst_element_add_pad(bin, gst_ghost_pad_new("src", output.get()));
  return bin;
}

}  // namespace capture
