// The frame sink on real pipelines: frames are the pipeline's own buffers, held unchanged for
// as long as anybody keeps them, and sizes that do not fit are refused with one line.
#include "platform/capture/GstFrameSink.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/LaunchLine.h"
#include "fixtures/WaitFor.h"
#include "platform/GStreamer.h"
#include "platform/GstHandles.h"
#include "platform/capture/CaptureDriver.h"

namespace {

using capture::Frame;
using FramePointer = std::shared_ptr<const Frame>;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// OnFrame is called on the streaming thread while the test thread reads the count, so the count is
// atomic.
class CountingListener final : public capture::FrameListener {
 public:
  void OnFrame(const Frame&) override { ++frames; }
  std::atomic<int> frames{0};
};

// A pipeline as gst-launch-1.0 takes it, ending in an appsink named "frames" that a
// GstFrameSink serves, set playing.
class SinkPipeline {
 public:
  // The frame sink is attached before the pipeline plays, so it is there for the first buffer. A
  // description that does not parse leaves both members null, which Built reports: a constructor
  // cannot return a failure, so tests ask for it before they use Sink.
  explicit SinkPipeline(const std::string& description) {
    platform::EnsureGStreamer();
    GError* rawError = nullptr;
    GstElement* parsed = gst_parse_launch(description.c_str(), &rawError);
    const platform::GErrorPtr error(rawError);
    if (parsed == nullptr) return;
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(parsed)));
    const platform::GstElementPtr appsink(Element("frames"));
    sink_ = std::make_unique<capture::GstFrameSink>(appsink.get());
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  // Going to NULL stops the streaming threads while the frame sink still exists. The members are
  // destroyed only afterwards, the sink before the pipeline because it is declared after it.
  ~SinkPipeline() {
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  bool Built() const { return sink_ != nullptr; }
  capture::GstFrameSink& Sink() { return *sink_; }
  // A full reference.
  GstElement* Element(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline_.get()), name); }
  // True once the stream has ended, within ten seconds.
  bool WaitForEnd() const { return EndsWithin(pipeline_.get(), 10 * GST_SECOND); }

 private:
  platform::GstElementPtr pipeline_;
  std::unique_ptr<capture::GstFrameSink> sink_;
};

// Copies row by row and leaves out what lies between the end of a row and the stride, so padding
// cannot make two equal pictures differ. With four bytes per pixel the fourth byte is included.
Bytes BytesOf(const Frame& frame) {
  Bytes bytes;
  for (int y = 0; y < frame.height; ++y) {
    bytes.insert(bytes.end(), frame.Row(y), frame.Row(y) + frame.bytesPerPixel * frame.width);
  }
  return bytes;
}

// Searching backwards from position 0 can match only at the start of a line. Lines that GStreamer
// or its plugins print themselves are therefore not counted.
int LinesFromUs(const std::string& output) {
  std::istringstream lines(output);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.rfind("quorvane: ", 0) == 0;
  return count;
}

// Snow differs in every frame, so a buffer written again while it is held would show. The
// source's own buffers reach the sink in the first pipeline, the converter's in the second.
TEST(GstFrameSinkTest, AHeldFrameNeverChangesWhileManyNewerFramesArrive) {
  for (const char* description :
       {"videotestsrc pattern=snow ! video/x-raw,format=BGRx,width=64,height=48 ! appsink name=frames sync=false",
        "videotestsrc pattern=snow ! video/x-raw,format=I420,width=64,height=48 ! videoconvert ! "
        "appsink name=frames sync=false"}) {
    SCOPED_TRACE(description);
    // Declared before the pipeline, so it is destroyed after it, even when a failed ASSERT leaves
    // the loop early.
    CountingListener listener;
    SinkPipeline pipeline(description);
    ASSERT_TRUE(pipeline.Built());
    ASSERT_TRUE(WaitFor([&] { return pipeline.Sink().Latest() != nullptr; }));
    const FramePointer held = pipeline.Sink().Latest();
    EXPECT_EQ(held->width, 64);
    EXPECT_EQ(held->height, 48);
    EXPECT_EQ(held->bytesPerPixel, 4);
    EXPECT_GE(held->stride, 4 * 64);
    const Bytes taken = BytesOf(*held);

    pipeline.Sink().SetListener(&listener);
    bool newerFrameDiffers = false;
    // Read while the streaming thread takes new frames, as the preview and a saved frame do.
    ASSERT_TRUE(WaitFor([&] {
      // The comparison is repeated on every poll, so a buffer that was overwritten and later
      // happened to be right again could still be caught. With sync=false the source is not held
      // to its frame rate, and 300 newer frames pass quickly.
      EXPECT_TRUE(BytesOf(*held) == taken);
      const FramePointer newest = pipeline.Sink().Latest();
      newerFrameDiffers = newerFrameDiffers || BytesOf(*newest) != taken;
      return listener.frames >= 300;
    }));
    pipeline.Sink().SetListener(nullptr);
    EXPECT_TRUE(BytesOf(*held) == taken);
    EXPECT_TRUE(newerFrameDiffers) << "the newer frames should differ, or the check above shows nothing";
  }
}

TEST(GstFrameSinkTest, DeliversTheColourRateAndSizeOfTheStream) {
  SinkPipeline pipeline(
      "videotestsrc pattern=solid-color foreground-color=0xff203040 num-buffers=1 ! "
      "video/x-raw,format=BGRx,width=6,height=2,framerate=25/2 ! appsink name=frames sync=false");
  ASSERT_TRUE(pipeline.Built());
  ASSERT_TRUE(WaitFor([&] { return pipeline.Sink().Latest() != nullptr; }));
  const FramePointer frame = pipeline.Sink().Latest();
  EXPECT_EQ(frame->width, 6);
  EXPECT_EQ(frame->height, 2);
  EXPECT_EQ(frame->rateNumerator, 25);
  EXPECT_EQ(frame->rateDenominator, 2);
  ASSERT_TRUE(frame->IsWhole());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::uint8_t* pixel = frame->Row(y) + 4 * x;
      // The colour is written as alpha, red, green, blue: 0xff203040 is red 0x20, green 0x30, blue
      // 0x40. BGRx stores blue first, which gives 40 30 20. The fourth byte carries no colour and
      // is not compared.
      EXPECT_EQ(Bytes(pixel, pixel + 3), (Bytes{0x40, 0x30, 0x20})) << x << ", " << y;
    }
  }
}

TEST(GstFrameSinkTest, RefusesAFrameLargerThanTheLargestWithOneLine) {
  for (const char* size : {"width=100000,height=2", "width=2,height=100000"}) {
    SCOPED_TRACE(size);
    testing::internal::CaptureStderr();
    {
      SinkPipeline pipeline(std::string("videotestsrc num-buffers=3 ! video/x-raw,format=BGRx,") + size +
                            " ! appsink name=frames sync=false");
      ASSERT_TRUE(pipeline.Built());
      // Waiting for the end lets all three buffers reach the sink first, so the single line below
      // stands for three refusals and not for one that happened to be early.
      EXPECT_TRUE(pipeline.WaitForEnd());
      EXPECT_EQ(pipeline.Sink().Latest(), nullptr);
    }
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesFromUs(output), 1) << output;
    EXPECT_NE(output.find("100000"), std::string::npos) << output;
  }
}

// Caps from outside that promise more than the buffer holds.
TEST(GstFrameSinkTest, RefusesABufferSmallerThanItsSizeSaysOnceForEachRun) {
  SinkPipeline pipeline(
      "appsrc name=source format=time caps=video/x-raw,format=BGRx,width=64,height=48,framerate=30/1 ! "
      "appsink name=frames sync=false");
  ASSERT_TRUE(pipeline.Built());
  const platform::GstElementPtr source(pipeline.Element("source"));
  // Pushing hands the buffer over to appsrc, so it is not released here, and a buffer of any size
  // can be sent under the same caps.
  const auto push = [&](std::size_t bytes) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_memset(buffer, 0, 0x11, bytes);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer), GST_FLOW_OK);
  };
  testing::internal::CaptureStderr();
  // A whole frame is 64 * 48 * 4 = 12288 bytes. The 100 bytes are the first run of refusals, the
  // whole frame ends it, and 12287 and 64 bytes form the second run: three refused buffers, two
  // lines.
  push(100);
  push(64 * 48 * 4);
  // The good frame has to be seen before the next short buffer is pushed, because a refusal clears
  // Latest and the frame could be gone before the test looked.
  EXPECT_TRUE(WaitFor([&] { return pipeline.Sink().Latest() != nullptr; }));
  const FramePointer good = pipeline.Sink().Latest();
  push(64 * 48 * 4 - 1);
  push(64);
  gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
  EXPECT_TRUE(pipeline.WaitForEnd());
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LinesFromUs(output), 2) << output;
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(pipeline.Sink().Latest(), nullptr) << "the last good frame is not the scene as it is now";
}

}  // namespace
