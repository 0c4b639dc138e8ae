#include "platform/capture/JpegToPixels.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/GStreamer.h"
#include "platform/GstHandles.h"

namespace {

using platform::GstElementPtr;

struct Decoded {
  std::vector<guint8> pixels;
  std::string warning;  // of the last warning on the bus
  int frames = 0;
};

enum class Path { kOurs, kJpegdec, kUncompressed };

// `frames` test pictures of 320 x 240 through jpegenc, then through our decoder or jpegdec and
// videoconvert (or, uncompressed, straight) into `format`; the last delivered picture is kept.
Decoded Decode(const char* jpegCaps, const char* format, Path path, int frames = 1) {
  platform::EnsureGStreamer();
  const bool ours = path == Path::kOurs;
  const std::string front = "videotestsrc pattern=smpte num-buffers=" + std::to_string(frames) +
                            " ! video/x-raw, width=320, height=240 ! " +
                            (path == Path::kUncompressed ? std::string("videoconvert")
                                                         : "jpegenc ! capssetter replace=true caps=\"" +
                                                               std::string(jpegCaps) + "\"") +
                            " name=jpeg";
  const std::string back = std::string(path == Path::kJpegdec ? "jpegdec ! videoconvert ! " : "") +
                           "appsink name=out sync=false caps=video/x-raw,format=" + format;
  GstElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch((front + " ! " + back).c_str(), nullptr))));
  if (ours) {
    GstElement* decoder = capture::MakeJpegToPixels();
    gst_bin_add(GST_BIN(pipeline.get()), decoder);
    const GstElementPtr jpeg(gst_bin_get_by_name(GST_BIN(pipeline.get()), "jpeg"));
    const GstElementPtr out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    gst_element_unlink(jpeg.get(), out.get());
    EXPECT_TRUE(gst_element_link_many(jpeg.get(), decoder, out.get(), nullptr));
  }
  const GstElementPtr out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  Decoded decoded;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out.get()), 5 * GST_SECOND)) {
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      decoded.pixels.assign(map.data, map.data + map.size);
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    ++decoded.frames;
    gst_sample_unref(sample);
  }
  const platform::GstBusPtr bus(gst_element_get_bus(pipeline.get()));
  while (const platform::GstMessagePtr message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_WARNING)}) {
    GError* error = nullptr;
    gst_message_parse_warning(message.get(), &error, nullptr);
    decoded.warning = error->message;
    g_error_free(error);
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return decoded;
}

// Mean difference per colour value from the picture before it was compressed.
double MeanError(const Decoded& decoded, const Decoded& uncompressed, std::size_t bytes) {
  double total = 0;
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    if (i % bytes != 3) total += std::abs(decoded.pixels[i] - uncompressed.pixels[i]);
  }
  return total / (320 * 240 * 3);
}

// As close to the camera's picture as jpegdec and videoconvert come, in each pixel format the
// frame sink may ask for.
TEST(JpegToPixelsTest, DecodesIntoTheFormatAskedForAsFaithfullyAsJpegdec) {
  for (const char* format : {"BGR", "BGRx"}) {
    SCOPED_TRACE(format);
    const char* caps = "image/jpeg, width=320, height=240, framerate=30/1";
    const Decoded ours = Decode(caps, format, Path::kOurs);
    const Decoded reference = Decode(caps, format, Path::kJpegdec);
    const Decoded uncompressed = Decode(caps, format, Path::kUncompressed);
    const std::size_t bytes = std::string(format) == "BGR" ? 3 : 4;
    ASSERT_EQ(uncompressed.pixels.size(), 320u * 240 * bytes);
    ASSERT_EQ(ours.pixels.size(), uncompressed.pixels.size());
    ASSERT_EQ(reference.pixels.size(), uncompressed.pixels.size());
    // Both differ from the uncompressed picture by the JPEG's loss and its full-range levels.
    EXPECT_LE(MeanError(ours, uncompressed, bytes), MeanError(reference, uncompressed, bytes) + 0.5);
  }
}

// A camera whose frames are not the size it announced, or not JPEG at all: nothing is
// delivered, and the bus says why instead of a crash.
TEST(JpegToPixelsTest, FramesThatDoNotDecodeAreDroppedWithAWarning) {
  const Decoded wrongSize = Decode("image/jpeg, width=640, height=480, framerate=30/1", "BGRx", Path::kOurs, 3);
  EXPECT_EQ(wrongSize.frames, 0);
  EXPECT_EQ(wrongSize.warning, "A camera frame does not decode.");
}

}  // namespace
