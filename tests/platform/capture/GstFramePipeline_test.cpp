/*
 * Runs real GStreamer pipelines, fed by test sources instead of a camera, through CameraStream and
 * checks the frames, the running state and the exact words on standard error. Most tests hand a
 * launch line to Pipeline, which adds the appsink, and then poll the stream with WaitFor, because
 * frames and errors arrive on GStreamer's own threads. BrokenFramesCamera extends such a pipeline
 * with the program's JPEG decoder and spoils a chosen range of encoded frames on their way into
 * it. Standard error has to be captured before the stream starts, or its first lines would be
 * missed.
 */
#include "platform/capture/GstFramePipeline.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/GStreamer.h"
#include "platform/ThreadHandOff.h"
#include "platform/capture/CameraStream.h"
#include "platform/capture/CaptureDriver.h"
#include "platform/capture/GstPipelineBuilder.h"
#include "platform/capture/JpegToPixels.h"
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
  // The parser can return a pipeline and still set an error, so the error is checked by itself and
  // not inferred from a null result.
  EXPECT_EQ(error, nullptr) << description;
  if (error != nullptr) g_error_free(error);
  // A parsed pipeline comes with a floating reference. Sinking it makes it a real one, which the
  // returned pointer then owns and gives back.
  return platform::GstElementPtr(GST_ELEMENT(gst_object_ref_sink(pipeline)));
}

// What a camera or file from outside may announce: anything that would overflow what is
// computed from it is refused before a frame of it is taken, with a line that says why.
TEST(GstFramePipelineTest, VideoBeyondTheLimitsIsRefusedWithALine) {
  struct Case {
    const char* caps;
    const char* line;  // null: accepted
  };
  // The last case sits on two limits at once, 8192 wide and 1000 frames a second, and is accepted,
  // while 1001/1 is refused: the limits themselves are allowed.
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
  // The live source is paced at 30 frames a second, so fifteen buffers take about half a second
  // before the error. That leaves time to see the stream running first.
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
  // A failed Add returns null but the builder can still be used. The parts after it are added as
  // usual, Link and Finish then fail, and the one line printed names the first cause, not the
  // failures that follow from it.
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
  // The audio source offers only audio, so a sink restricted to raw video has no format in common
  // with it. The sink keeps its own reference to the caps, and the local handle releases the
  // other.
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
  // Set once, before the first Start. The second run starts without setting it again, so frames
  // counted there show that the stream passed it on.
  stream.SetFrameListener(&counter);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(stream.Start(Pipeline("videotestsrc is-live=true ! video/x-raw, width=32, height=24, framerate=60/1"),
                             false));
    // The counter is not reset between runs, so each run must add three frames to what is already
    // there.
    const int before = counter.frames;
    EXPECT_TRUE(WaitFor([&] { return counter.frames >= before + 3; }, 10s));
  }
  stream.SetFrameListener(nullptr);
  // Read once SetFrameListener has returned, with the pipeline still playing. The count may not
  // move from here on, so a call that was still under way at the return would fail the test too.
  const int after = counter.frames;
  std::this_thread::sleep_for(100ms);  // nothing more may come
  EXPECT_EQ(counter.frames, after);
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  EXPECT_EQ(stream.LatestFrame(), nullptr);
}

// A Motion JPEG camera through the program's decoder, whose frames from number `firstBad` on
// (up to `lastBad`, excluded) are replaced by bytes that are no JPEG at all.
class BrokenFramesCamera {
 public:
  // The pad probe keeps a bare pointer to this object, so it has to outlive the pipeline. The
  // tests declare the camera before the stream for that reason.
  BrokenFramesCamera(int firstBad, int lastBad) : firstBad_(firstBad), lastBad_(lastBad) { platform::HandOver(this); }
  // After the pipeline is at NULL, its streaming threads joined.
  ~BrokenFramesCamera() { platform::TakeOver(this); }
  BrokenFramesCamera(const BrokenFramesCamera&) = delete;
  BrokenFramesCamera& operator=(const BrokenFramesCamera&) = delete;

  // Builds encoder to sink from text, then opens that link and puts the decoder in between, since
  // the decoder comes from a function and not from a launch line. The leading :: is needed because
  // this method hides the free function of the same name.
  platform::GstElementPtr Pipeline() {
    platform::GstElementPtr pipeline = ::Pipeline(
        "videotestsrc is-live=true pattern=ball ! video/x-raw, width=64, height=48, framerate=30/1 ! jpegenc name=jpeg");
    const platform::GstElementPtr jpeg(gst_bin_get_by_name(GST_BIN(pipeline.get()), "jpeg"));
    const platform::GstElementPtr frames(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frames"));
    GstElement* decoder = capture::MakeJpegToPixels();
    // Elements must be in the same bin before they can be linked. The bin also keeps the decoder
    // alive, so the bare pointer stays good while the pipeline does.
    gst_bin_add(GST_BIN(pipeline.get()), decoder);
    gst_element_unlink(jpeg.get(), frames.get());
    EXPECT_TRUE(gst_element_link_many(jpeg.get(), decoder, frames.get(), nullptr));
    const platform::GstPadPtr pad(gst_element_get_static_pad(jpeg.get(), "src"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &BrokenFramesCamera::Break, this, nullptr);
    return pipeline;
  }

 private:
  // Runs on the streaming thread for each encoded buffer, before the decoder sees it. Numbers
  // start at 0, so limits of 10 and 30 spoil buffers 10 to 29, twenty in all.
  static GstPadProbeReturn Break(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* camera = static_cast<BrokenFramesCamera*>(self);
    const platform::StreamingCall call(camera);
    const int number = camera->count_++;
    if (number < camera->firstBad_ || number >= camera->lastBad_) return GST_PAD_PROBE_OK;
    // Making the buffer writable gives up the old reference and may return a copy, so the result
    // has to be stored back in the probe info below. Otherwise the pad could go on with a buffer
    // that is no longer its own.
    GstBuffer* broken = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    gst_buffer_memset(broken, 0, 0x5A, gst_buffer_get_size(broken));
    GST_PAD_PROBE_INFO_DATA(info) = broken;
    return GST_PAD_PROBE_OK;
  }

  const int firstBad_;
  const int lastBad_;
  std::atomic<int> count_{0};
};

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Twenty frames that do not decode: they are dropped with one line, counted at the end, and
// the frames after them come as before.
TEST(GstFramePipelineTest, UndecodableFramesAreSkippedWithOneCountedLine) {
  BrokenFramesCamera camera(10, 30);
  testing::internal::CaptureStderr();
  {
    CameraStream stream;
    ASSERT_TRUE(stream.Start(camera.Pipeline(), false));
    std::shared_ptr<const capture::Frame> seen;
    int frames = 0;
    // Counts changes of the newest frame, so frames that come and go between two polls are missed
    // and the true number may be higher. Holding `seen` keeps its address from being used again
    // for a later frame. Only ten good frames precede the gap, so forty cannot be reached without
    // frames from after it.
    EXPECT_TRUE(WaitFor([&] {
      const std::shared_ptr<const capture::Frame> frame = stream.LatestFrame();
      if (frame && frame != seen) ++frames;
      seen = frame;
      return frames >= 40;
    }, 10s)) << frames << " frames";
    EXPECT_TRUE(stream.Running());
    stream.Stop();
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountOf(errors, "A camera frame does not decode."), 1u) << errors;
  EXPECT_EQ(CountOf(errors, "a camera frame cannot be decoded; such frames are dropped and counted"), 1u) << errors;
  EXPECT_NE(errors.find("dropped 20 camera frames that could not be decoded"), std::string::npos) << errors;
}

// Only when no frame decodes for three seconds is the camera stopped.
TEST(GstFramePipelineTest, ACameraWhoseFramesNeverDecodeAgainStopsAfterThreeSeconds) {
  // At 30 frames a second, 1 << 30 frames last more than a year, so no good frame returns during
  // the test.
  BrokenFramesCamera camera(10, 1 << 30);
  testing::internal::CaptureStderr();
  CameraStream stream;
  ASSERT_TRUE(stream.Start(camera.Pipeline(), false));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return !stream.Running(); }, 10s));
  // The clock starts only after Start has returned, when some frames may already have passed,
  // hence the half second of tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s - 500ms) << "stopped before three seconds";
  EXPECT_EQ(stream.LatestFrame(), nullptr);
  stream.Stop();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("no camera frame could be decoded for 3 s; the camera stopped"), std::string::npos) << errors;
}

}  // namespace
