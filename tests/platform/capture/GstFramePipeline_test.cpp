#include "platform/capture/GstFramePipeline.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/GStreamer.h"
#include "platform/capture/CameraStream.h"
#include "platform/capture/CaptureDriver.h"
#include "platform/capture/GstPipelineBuilder.h"
#include "fixtures/WaitFor.h"

namespace {

using capture::CameraStream;
using capture::FrameSize;
using namespace std::chrono_literals;

// `front` ending in the frame sink, which tells it the pixel format.
platform::GstElementPtr Pipeline(const std::string& front) {
  platform::EnsureGStreamer();
  const std::string description = front + " ! appsink name=frames";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  EXPECT_EQ(error, nullptr) << description;
  if (error != nullptr) g_error_free(error);
  return platform::GstElementPtr(GST_ELEMENT(gst_object_ref_sink(pipeline)));
}

// What a camera or file from outside may announce: anything that would overflow what is
// computed from it is refused before a frame of it is taken, with a line that says why.
TEST(GstFramePipelineTest, VideoBeyondTheLimitsIsRefusedWithALine) {
  struct Case {
    const char* caps;
    const char* line;  // null: accepted
  };
  for (const Case& c : {Case{"width=100000, height=2", "size 100000 x 2 is out of range"},
                        Case{"width=2, height=9000", "size 2 x 9000 is out of range"},
                        Case{"width=16, height=16, framerate=2147483647/2", "rate 2147483647/2 is out of range"},
                        Case{"width=16, height=16, framerate=1001/1", "rate 1001/1 is out of range"},
                        Case{"width=8192, height=2, framerate=1000/1", nullptr}}) {
    SCOPED_TRACE(c.caps);
    testing::internal::CaptureStderr();
    CameraStream stream;
    const bool started = stream.Start(Pipeline(std::string("videotestsrc ! video/x-raw, ") + c.caps), false);
    const std::string errors = testing::internal::GetCapturedStderr();
    if (c.line == nullptr) {
      EXPECT_TRUE(started) << errors;
      ASSERT_NE(stream.LatestFrame(), nullptr);
      EXPECT_EQ(stream.LatestFrame()->width, 8192);
      continue;
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(stream.LatestFrame(), nullptr);
    EXPECT_EQ(stream.VideoSize(), FrameSize{});
    EXPECT_NE(errors.find(std::string("refuses its video: ") + c.line), std::string::npos) << errors;
  }
}

// A camera that fails once it runs: its frames stop, and its GStreamer message is on standard
// error for the user to send.
TEST(GstFramePipelineTest, AnErrorOfARunningSourceStopsTheFramesAndShowsItsMessage) {
  testing::internal::CaptureStderr();
  CameraStream stream;
  ASSERT_TRUE(stream.Start(Pipeline("videotestsrc is-live=true ! video/x-raw, width=64, height=48, framerate=30/1 ! "
                                    "identity name=camera error-after=15"),
                           false));
  EXPECT_TRUE(stream.Running());
  EXPECT_TRUE(WaitFor([&] { return !stream.Running(); }, 10s));
  EXPECT_EQ(stream.LatestFrame(), nullptr);
  EXPECT_EQ(stream.VideoSize(), (FrameSize{64, 48})) << "the size it had stays";
  stream.Stop();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("quorvane: GStreamer error from camera: Failed after iterations as requested."),
            std::string::npos)
      << errors;
}

TEST(GstFramePipelineTest, APipelineWithAMissingPartIsNotBuiltAndSaysWhatIsMissing) {
  platform::EnsureGStreamer();
  testing::internal::CaptureStderr();
  capture::GstPipelineBuilder builder("test-camera");
  GstElement* source = builder.Add("videotestsrc");
  GstElement* missing = builder.Add("no-such-converter");
  GstElement* sink = builder.Add("appsink", capture::GstFramePipeline::kSinkName);
  EXPECT_NE(source, nullptr);
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(builder.Link({source, missing, sink}));
  EXPECT_EQ(builder.Finish(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvane: pipeline test-camera not built: no element no-such-converter\n");

  // Caps that no element between them can meet fail the link, named.
  testing::internal::CaptureStderr();
  capture::GstPipelineBuilder refused("test-camera");
  GstElement* audio = refused.Add("audiotestsrc", "sound");
  GstElement* frames = refused.Add("appsink", capture::GstFramePipeline::kSinkName);
  const platform::GstCapsPtr video(gst_caps_new_empty_simple("video/x-raw"));
  g_object_set(frames, "caps", video.get(), nullptr);
  EXPECT_FALSE(refused.Link({audio, frames}));
  EXPECT_EQ(refused.Finish(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvane: pipeline test-camera not built: cannot link sound to frames\n");
}

TEST(GstFramePipelineTest, AStreamGivesItsListenerToEveryPipelineItStarts) {
  struct Counter final : capture::FrameListener {
    void OnFrame(const capture::Frame&) override { ++frames; }
    std::atomic<int> frames{0};
  } counter;
  CameraStream stream;
  stream.SetFrameListener(&counter);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(stream.Start(Pipeline("videotestsrc is-live=true ! video/x-raw, width=32, height=24, framerate=60/1"),
                             false));
    const int before = counter.frames;
    EXPECT_TRUE(WaitFor([&] { return counter.frames >= before + 3; }, 10s));
  }
  stream.SetFrameListener(nullptr);
  const int after = counter.frames;
  std::this_thread::sleep_for(100ms);  // nothing more may come
  EXPECT_EQ(counter.frames, after);
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  EXPECT_EQ(stream.LatestFrame(), nullptr);
}

}  // namespace
