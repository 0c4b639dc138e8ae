// Recording through the capture window, with the real virtual camera and real GStreamer
// pipelines; the files are checked by ffprobe.
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <random>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "fixtures/PacedDriver.h"
#include "fixtures/PictureOnlyDriver.h"
#include "fixtures/AviProbe.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/CompressionDialog.h"
#include "platform/capture/VirtualCamera.h"
#include "fixtures/FileBytes.h"
#include "fixtures/GStreamerSeek.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/ui/Window.h"
#include "fixtures/HostWindow.h"
#include "fixtures/WhenDialogOpens.h"
#include "fixtures/WaitFor.h"

// The RecordingTest cases drive a capture window through the cap* calls: the fixture installs a
// fixed list of drivers, creates the window inside a host window and connects driver 0. A test
// then sets parameters and file name through StartSequence, polls the window's status for frame
// counts and for the end, and opens the finished file only once the writing has ended. Two groups
// of tests need a second process: they start this same program with a filter that picks a
// DISABLED_ test, hand over file name and settings in environment variables, and send signals to
// it. There the file, the exit status and a small status file are the way back to the parent.
extern char** environ;

namespace {

using capture::Compression;
using capture::CompressionDialog;
using namespace std::chrono_literals;

// SetUp points this at a live test tone, so recordings with sound need no sound card. One test
// overrides it with sources that fail, and TearDown removes it again.
constexpr const char* kAudioVariable = "QUORVANE_AUDIO_SOURCE";

// A driver that delivers frames but cannot hand every one of them out.
class StillOnlyDriver final : public PictureOnlyDriver {
 public:
  StillOnlyDriver() : PictureOnlyDriver("Still", {64, 48}) {}
  // Builds a new mid-grey picture on each call: a stride of 3 * 64 = 192 bytes times 48 rows gives
  // 9216 bytes. A picture is therefore there to be asked for, yet a sequence on this driver is
  // expected to be refused.
  std::shared_ptr<const capture::Frame> LatestFrame() const override {
    auto frame = std::make_shared<capture::Frame>();
    frame->width = 64;
    frame->height = 48;
    frame->stride = 3 * 64;
    frame->pixels = capture::FramePixels(std::vector<std::uint8_t>(static_cast<std::size_t>(frame->stride) * 48, 0x80));
    return frame;
  }
};

// A driver whose frames come in a pixel size of its own (3: B G R, 4: B G R and a spare byte),
// 34 x 24 at 30 a second, rows padded: pixel (x, y) is blue 7x, green 10y, red 200, spare 99.
class PatternDriver final : public PacedDriver {
 public:
  // A driver that stops after `lastFrame` frames (0: never) is a camera that went away.
  explicit PatternDriver(int bytesPerPixel, int lastFrame = 0)
      : PacedDriver("Pattern", {kWidth, kHeight}), bytesPerPixel_(bytesPerPixel), lastFrame_(lastFrame) {}
  // Drops the listener while this class's members still exist. FrameToFeed reads frame_, which is
  // already gone by the time the PacedDriver destructor runs.
  ~PatternDriver() override { SetFrameListener(nullptr); }
  std::shared_ptr<const capture::Frame> LatestFrame() const override { return MakeFrame(); }

  // The size keeps the pattern within a byte: blue reaches 7 * 33 = 231 and green 10 * 23 = 230. A
  // larger picture would wrap around, and the comparison in the pixel size test would no longer
  // hold.
  static constexpr int kWidth = 34;
  static constexpr int kHeight = 24;

 private:
  std::shared_ptr<const capture::Frame> MakeFrame() const {
    auto frame = std::make_shared<capture::Frame>();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->bytesPerPixel = bytesPerPixel_;
    // Eight spare bytes end each row, so the stride is 110 for 3 bytes a pixel and 144 for 4. Code
    // that takes width times pixel size for the row length gets a slanted picture.
    frame->stride = bytesPerPixel_ * kWidth + 8;
    frame->rateNumerator = 30;
    // The padding keeps 0xEE (238), a value that no blue, green or red byte of the pattern has, so
    // padding read as picture does not match.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame->stride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Rows are found by the stride, not by the width: with 3 bytes a pixel, pixel (2, 1)
        // starts at 1 * 110 + 2 * 3 = 116.
        std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(y * frame->stride + x * bytesPerPixel_);
        pixel[0] = static_cast<std::uint8_t>(7 * x);
        pixel[1] = static_cast<std::uint8_t>(10 * y);
        pixel[2] = 200;
        if (bytesPerPixel_ == 4) pixel[3] = 99;
      }
    }
    frame->pixels = decltype(frame->pixels)(std::move(bytes));
    return frame;
  }

  // Null stands for the camera having gone. With lastFrame_ at 20, counts up to 19 get the picture
  // and those from 20 on get null; with 0 the feed has no end.
  std::shared_ptr<const capture::Frame> FrameToFeed(int count) override {
    return lastFrame_ == 0 || count < lastFrame_ ? frame_ : nullptr;
  }

  // Has to stay declared before frame_: members are initialised in the order of declaration, and
  // MakeFrame reads this one while it builds frame_.
  const int bytesPerPixel_;
  const int lastFrame_;
  // One picture shared by the whole feed. As the frames are all alike, a test may compare
  // whichever of them it decodes.
  const std::shared_ptr<const capture::Frame> frame_ = MakeFrame();
};

// Call this before capDlgVideoCompression. The tests rely on the new compression as soon as that
// call returns, so the choice has to be made while the call is running.
void WhenCompressionDialogOpens(std::function<void(CompressionDialog&)> choose) {
  WhenDialogOpens<CompressionDialog>(std::move(choose));
}

class RecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv(kAudioVariable, "audiotestsrc is-live=true", 1);
    // Tests connect by position in this list: 0 is the 320x240 scene, 1 the driver that refuses
    // sequences, 2 and 3 the pattern with 3 and 4 bytes a pixel, 4 the pattern that ends after 20
    // frames. Add new drivers at the end, or the indices in the tests shift.
    capture::SetDriversForTesting([] {
      capture::DriverList drivers;
      drivers.push_back(std::make_unique<capture::VirtualCamera>("scene"));
      drivers.push_back(std::make_unique<StillOnlyDriver>());
      drivers.push_back(std::make_unique<PatternDriver>(3));
      drivers.push_back(std::make_unique<PatternDriver>(4));
      drivers.push_back(std::make_unique<PatternDriver>(3, 20));
      return drivers;
    });
    host_ = std::make_unique<HostWindow>();
    window_ = capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                      host_->GetSafeHwnd(), 0);
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so the tests
    // may use window_ without checking it.
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(capDriverConnect(window_, 0), TRUE);
  }

  void TearDown() override {
    // The window goes first, while the driver list and the sound variable it worked with are still
    // in place. Tests that have already reset host_ are no problem, as resetting an empty pointer
    // does nothing.
    host_.reset();
    capture::SetDriversForTesting(nullptr);
    unsetenv(kAudioVariable);
  }

  // Background recording with sound as asked, limited to `limitSeconds` (0: none).
  LRESULT StartSequence(const char* fileName, bool withAudio, UINT limitSeconds = 0) {
    CAPTUREPARMS parameters;
    // Reads the current setup and changes only the fields below, so the other capture settings
    // stay as they were.
    EXPECT_EQ(capCaptureGetSetup(window_, &parameters, sizeof parameters), TRUE);
    // With fYield set the capture runs in the background and capCaptureSequence returns at once;
    // without it the tests could not poll the status or stop the sequence.
    parameters.fYield = TRUE;
    parameters.fCaptureAudio = withAudio ? TRUE : FALSE;
    parameters.fLimitEnabled = limitSeconds > 0 ? TRUE : FALSE;
    parameters.wTimeLimit = limitSeconds;
    EXPECT_EQ(capCaptureSetSetup(window_, &parameters, sizeof parameters), TRUE);
    EXPECT_EQ(capFileSetCaptureFile(window_, fileName), TRUE);
    // Only the start itself is returned, so a test can expect a refusal; a failure in the calls
    // before it is reported by their own expectations.
    return capCaptureSequence(window_);
  }

  CAPSTATUS Status() {
    CAPSTATUS status;
    EXPECT_EQ(capGetStatus(window_, &status, sizeof status), TRUE);
    return status;
  }

  // True once the sequence has ended and its file is complete, within twenty seconds.
  bool WaitUntilCaptureEnds() {
    // The end for whatever reason counts, a failed recording included, and so does a sequence that
    // was not running at all. Callers therefore go on to check the file or dwReturn.
    return WaitFor([this] { return !Status().fCapturingNow; }, 20s);
  }

  // Waits until the running sequence has written `count` frames (30 a second).
  bool WaitForFrames(DWORD count) {
    // Compares with >= because the count can move on by several frames between two polls.
    return WaitFor([this, count] { return Status().dwCurrentVideoFrame >= count; }, 20s);
  }

  // Declared before host_, so the folder is made before the window can write into it and is
  // destroyed after it.
  TemporaryWorkingDirectory folder_;
  std::unique_ptr<HostWindow> host_;
  // Belongs to the host window: resetting host_ destroys it too, and the handle kept here is then
  // no longer valid.
  HWND window_ = nullptr;
};

// The picture of frame `number` as a player reaches it by decoding every frame before it.
Bytes SequentialPicture(const std::string& fileName, long number) {
  // Without a seek option ffmpeg decodes from the first frame, and the select filter lets through
  // the one whose number, counted from 0, matches. The comma is escaped because a bare one would
  // separate two filters. A frame beyond the end gives an empty result, which the callers catch by
  // size or comparison.
  const std::string text = CommandOutput("ffmpeg -nostdin -v error -i '" + fileName + "' -vf 'select=eq(n\\," +
                                         std::to_string(number) +
                                         ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  return Bytes(text.begin(), text.end());
}

// The share of bytes of a 320x240 picture that are within `tolerance` of a saved BMP frame.
double ShareAlike(const Bytes& picture, const Bytes& bmp, int tolerance) {
  constexpr std::size_t kRow = 320 * 3;
  // The BMP holds a 54-byte header and 240 rows of 960 bytes, which need no padding as 960 divides
  // by 4. A wrong size, such as that of an empty picture, gives 0 and so fails the caller's lower
  // bound.
  if (picture.size() != kRow * 240 || bmp.size() != 54 + kRow * 240) return 0;
  std::size_t alike = 0;
  for (std::size_t y = 0; y < 240; ++y) {
    // The decoded picture runs from the top and the BMP from the bottom: row 0 of the picture is
    // compared with the file's row 239, at 54 + 239 * 960 = 229494.
    const std::uint8_t* fileRow = bmp.data() + 54 + (239 - y) * kRow;  // bottom-up
    for (std::size_t i = 0; i < kRow; ++i) alike += std::abs(picture[y * kRow + i] - fileRow[i]) <= tolerance;
  }
  return static_cast<double>(alike) / static_cast<double>(picture.size());
}

void ExpectCompleteFile(const AviFile& file, const char* codec, bool withAudio, double least, double most) {
  EXPECT_TRUE(file.readable);
  EXPECT_TRUE(file.indexed);
  EXPECT_GE(file.duration, least);
  EXPECT_LE(file.duration, most);
  const AviStream* video = file.Stream("video");
  // Guards the reads below, but an ASSERT here returns from this helper only; the calling test
  // goes on with the failure recorded.
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, codec);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_EQ(video->frameRate, "30/1") << "the camera's rate";
  const AviStream* audio = file.Stream("audio");
  // Works both ways: a sound stream that was not asked for fails as well as one that is absent.
  EXPECT_EQ(audio != nullptr, withAudio);
  if (audio != nullptr) {
    EXPECT_EQ(audio->codec, "pcm_s16le");
    EXPECT_NEAR(audio->duration, video->duration, 0.3);
  }
}

TEST_F(RecordingTest, StopCompletesAFullFrameFileWithSoundWhileThePreviewGoesOn) {
  ASSERT_EQ(StartSequence("sound.avi", true), TRUE);
  EXPECT_TRUE(Status().fCapturingNow);
  // The helper has by now set a new file name and switched sound off while the first sequence
  // runs. That must not reach the running one: sound.avi is checked for sound further down, and
  // second.avi must not be readable.
  EXPECT_EQ(StartSequence("second.avi", false), FALSE) << "one sequence at a time";
  ASSERT_TRUE(WaitForFrames(20));
  // Frames are still saved while the recording runs.
  EXPECT_EQ(capFileSaveDIB(window_, "during.bmp"), TRUE);
  EXPECT_EQ(ReadFileBytes("during.bmp").size(), 54u + 320 * 240 * 3);
  // 42 frames are 1.4 s at 30 a second, which leaves room on both sides of the 1.0 to 2.5 s
  // allowed for the file.
  ASSERT_TRUE(WaitForFrames(42));
  const CAPSTATUS running = Status();
  EXPECT_EQ(running.dwCurrentVideoFramesDropped, 0u);

  // A TRUE here does not yet mean a complete file, so the wait for the end must come before the
  // probe.
  ASSERT_EQ(capCaptureStop(window_), TRUE);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("sound.avi"), "rawvideo", true, 1.0, 2.5);
  // The room is still in the first second: the video shows what the saved frame shows.
  EXPECT_GT(ShareAlike(DecodedPicture("sound.avi", 0.5), ReadFileBytes("during.bmp"), 12), 0.95);
  EXPECT_FALSE(ProbeAvi("second.avi").readable);

  // A new sequence into the same name replaces the finished file.
  ASSERT_EQ(StartSequence("sound.avi", false), TRUE);
  // Half a second without sound: had the first recording stayed in place, its sound stream would
  // fail the check below.
  ASSERT_TRUE(WaitForFrames(15));
  capCaptureStop(window_);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("sound.avi"), "rawvideo", false, 0.2, 1.5);
}

TEST_F(RecordingTest, TimeLimitEndsAMotionJpegSequenceByItself) {
  WhenCompressionDialogOpens([](CompressionDialog& dialog) {
    // The order of the rows matters beyond this test: others cast a Compression::Kind straight to
    // a row number.
    ASSERT_EQ(dialog.CompressorBox()->count(), 3);
    EXPECT_EQ(dialog.CompressorBox()->itemText(0).toStdString(), "Full Frames (Uncompressed)");
    EXPECT_EQ(dialog.CompressorBox()->itemText(1).toStdString(), "Motion JPEG");
    EXPECT_EQ(dialog.CompressorBox()->itemText(2).toStdString(), "H.264");
    EXPECT_EQ(dialog.CompressorBox()->currentIndex(), 0);
    EXPECT_FALSE(dialog.QualityBox()->isEnabled());
    dialog.CompressorBox()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.QualityBox()->isEnabled());
    dialog.QualityBox()->setValue(40);
    dialog.accept();
  });
  EXPECT_EQ(capDlgVideoCompression(window_), TRUE);
  // A cancelled dialog keeps the choice.
  WhenCompressionDialogOpens([](CompressionDialog& dialog) {
    // The second dialog opens with what the first one accepted. Row 2 is then picked and rejected,
    // and the mjpeg codec found in the file shows that the rejected choice had no effect.
    EXPECT_EQ(dialog.ChosenCompression(), (Compression{Compression::Kind::kMotionJpeg, 40}));
    dialog.CompressorBox()->setCurrentIndex(2);
    dialog.reject();
  });
  EXPECT_EQ(capDlgVideoCompression(window_), TRUE);

  // No stop call follows; the limit of one second alone has to end the sequence.
  ASSERT_EQ(StartSequence("limited.avi", false, 1), TRUE);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("limited.avi"), "mjpeg", false, 0.8, 1.3);
}

// Every frame a player may start from is a key frame, one at least each second, and no frame
// waits for a later one; a seek lands on the frame that decoding from the start reaches.
TEST_F(RecordingTest, H264SequenceHasKeyFramesEachSecondAndNoBFrames) {
  WhenCompressionDialogOpens([](CompressionDialog& dialog) {
    dialog.CompressorBox()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.QualityBox()->isEnabled());
    dialog.accept();
  });
  EXPECT_EQ(capDlgVideoCompression(window_), TRUE);
  ASSERT_EQ(StartSequence("small.avi", true, 3), TRUE);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  EXPECT_EQ(Status().dwCurrentVideoFramesDropped, 0u);
  ExpectCompleteFile(ProbeAvi("small.avi"), "h264", true, 2.8, 3.2);
  const AviDecoding decoding = DecodeAvi("small.avi");
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  // 3 s at 30 frames a second. ffmpeg and GStreamer must both reach this count, so a frame that
  // one of them cannot decode shows up.
  EXPECT_EQ(decoding.videoFrames, 90);
  EXPECT_TRUE(GStreamerPlays("small.avi", true));
  EXPECT_EQ(GStreamerDecodedFrames("small.avi"), 90);
  EXPECT_NEAR(GStreamerDuration("small.avi"), 3.0, 0.05);

  const std::string types = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type,key_frame -of csv=p=0 small.avi");
  std::vector<int> keyFrames;
  int frame = 0;
  for (std::size_t at = 0; at < types.size();) {
    const std::size_t end = types.find('\n', at);
    const std::string line = types.substr(at, end - at);
    // The last line may lack its newline; jumping to the end of the text then finishes the loop.
    at = end == std::string::npos ? types.size() : end + 1;
    if (line.empty()) continue;
    EXPECT_EQ(line.find('B'), std::string::npos) << "frame " << frame;
    if (line[0] == '1') keyFrames.push_back(frame);
    ++frame;
  }
  EXPECT_EQ(frame, 90);
  ASSERT_FALSE(keyFrames.empty());
  EXPECT_EQ(keyFrames.front(), 0);
  // The frame count is added as a closing mark, so the stretch after the last key frame is
  // measured too: key frames at 0, 30 and 60 with 90 frames give three gaps of 30.
  keyFrames.push_back(frame);
  for (std::size_t i = 1; i < keyFrames.size(); ++i) EXPECT_LE(keyFrames[i] - keyFrames[i - 1], 30) << i;
  // With key frames 30 apart these two lie midway between them, so a seek has to start at the
  // earlier key frame and decode onwards.
  for (long target : {45L, 75L}) {
    const Bytes sequential = SequentialPicture("small.avi", target);
    // Aims a quarter of a frame early so that rounding cannot tip the seek over to the next frame:
    // for 45 that is 1.492 s, between frame 44 at 1.467 s and frame 45 at 1.5 s.
    const Bytes sought = DecodedPicture("small.avi", (static_cast<double>(target) - 0.25) / 30);
    EXPECT_EQ(sought.size(), 320u * 240 * 3);
    EXPECT_TRUE(sought == sequential) << "ffmpeg's seek missed frame " << target;
    // GStreamer's colour conversion is its own: the same frame within a few levels.
    const SoughtPicture gstreamer = GStreamerSeek("small.avi", static_cast<double>(target) / 30);
    ASSERT_TRUE(gstreamer.found) << "GStreamer's seek to frame " << target;
    EXPECT_NEAR(gstreamer.seconds, static_cast<double>(target) / 30, 0.001);
    // Must be fatal: the loop below indexes both pictures by the size of one.
    ASSERT_EQ(gstreamer.pixels.size(), sequential.size());
    std::size_t alike = 0;
    for (std::size_t i = 0; i < sequential.size(); ++i) alike += std::abs(gstreamer.pixels[i] - sequential[i]) <= 4;
    EXPECT_GT(static_cast<double>(alike) / static_cast<double>(sequential.size()), 0.99)
        << "GStreamer's seek to frame " << target;
  }
}

TEST_F(RecordingTest, DestroyingTheWindowCompletesTheFile) {
  ASSERT_EQ(StartSequence("closed.avi", true), TRUE);
  ASSERT_TRUE(WaitForFrames(24));
  // The file has to be complete when this returns. There is no window left to ask for a status, so
  // the probe follows without a wait.
  host_.reset();
  EXPECT_FALSE(IsWindow(window_));
  ExpectCompleteFile(ProbeAvi("closed.avi"), "rawvideo", true, 0.5, 2.0);
}

TEST_F(RecordingTest, DisconnectingTheDriverCompletesTheFile) {
  ASSERT_EQ(StartSequence("unplugged.avi", false), TRUE);
  ASSERT_TRUE(WaitForFrames(18));
  // No stop call and no wait for the end: disconnecting in the middle of a sequence has to finish
  // the file by itself.
  EXPECT_EQ(capDriverDisconnect(window_), TRUE);
  host_.reset();
  ExpectCompleteFile(ProbeAvi("unplugged.avi"), "rawvideo", false, 0.3, 1.5);
}

// Frames of 3 and of 4 bytes a pixel are recorded alike: the file's pictures are the camera's.
TEST_F(RecordingTest, FramesOfEitherPixelSizeGiveTheCamerasPictures) {
  struct Case {
    const char* name;
    // Index into the fixture's driver list: 2 has 3 bytes a pixel, 3 has 4.
    int driver;
    Compression::Kind kind;
    const char* codec;
    int tolerance;  // 4:2:0 colour blurs the steep blue ramp; a misread pixel is far off
  };
  using Kind = Compression::Kind;
  for (const Case& c : {Case{"B G R, full frames", 2, Kind::kUncompressed, "rawvideo", 0},
                        Case{"B G R x, full frames", 3, Kind::kUncompressed, "rawvideo", 0},
                        Case{"B G R, Motion JPEG", 2, Kind::kMotionJpeg, "mjpeg", 40},
                        Case{"B G R x, Motion JPEG", 3, Kind::kMotionJpeg, "mjpeg", 40},
                        Case{"B G R, H.264", 2, Kind::kH264, "h264", 40},
                        Case{"B G R x, H.264", 3, Kind::kH264, "h264", 40}}) {
    SCOPED_TRACE(c.name);
    // Connects over the driver of the round before, without a disconnect in between.
    ASSERT_EQ(capDriverConnect(window_, c.driver), TRUE);
    WhenCompressionDialogOpens([&c](CompressionDialog& dialog) {
      dialog.CompressorBox()->setCurrentIndex(static_cast<int>(c.kind));
      dialog.QualityBox()->setValue(100);
      dialog.accept();
    });
    // The result is not looked at here; the codec check at the end of the round shows whether the
    // choice took effect.
    capDlgVideoCompression(window_);
    ASSERT_EQ(StartSequence("pattern.avi", false), TRUE);
    ASSERT_TRUE(WaitForFrames(10));
    capCaptureStop(window_);
    ASSERT_TRUE(WaitUntilCaptureEnds());
    // Any moment would do, as the pattern does not change. 0.1 s lies well within the 10 frames, a
    // third of a second, that were waited for.
    const Bytes picture = DecodedPicture("pattern.avi", 0.1);
    ASSERT_EQ(picture.size(), 3u * PatternDriver::kWidth * PatternDriver::kHeight);
    int worst = 0;
    for (int y = 0; y < PatternDriver::kHeight; ++y) {
      for (int x = 0; x < PatternDriver::kWidth; ++x) {
        const std::uint8_t* pixel = picture.data() + 3 * (y * PatternDriver::kWidth + x);
        // Keeps the largest error of any channel of any pixel. With red and blue swapped, the
        // pixels at x = 0 would be off by 200, far beyond the tolerance of 40.
        worst = std::max({worst, std::abs(pixel[0] - 7 * x), std::abs(pixel[1] - 10 * y), std::abs(pixel[2] - 200)});
      }
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_EQ(ProbeAvi("pattern.avi").Stream("video")->codec, c.codec);
  }
}

TEST_F(RecordingTest, CameraThatStopsEndsTheSequenceWithWhatItHas) {
  ASSERT_EQ(capDriverConnect(window_, 4), TRUE);
  ASSERT_EQ(StartSequence("gone.avi", true), TRUE);
  // Nobody stops this sequence and it has no time limit, so the wait can only succeed if the loss
  // of the camera ends it.
  ASSERT_TRUE(WaitUntilCaptureEnds());
  EXPECT_EQ(Status().dwReturn, static_cast<DWORD>(SequenceReturn::kCameraStopped));
  const AviDecoding decoding = DecodeAvi("gone.avi");
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  EXPECT_NEAR(decoding.videoFrames, 20, 1);
  // Measured against the frames really decoded, not against 20, so the file's length has to agree
  // with its own content even when the count is off by one.
  EXPECT_NEAR(ProbeAvi("gone.avi").duration, static_cast<double>(decoding.videoFrames) / 30, 0.05);
}

TEST_F(RecordingTest, SequenceThatCannotStartLeavesNoFileAndSaysWhy) {
  // Run with and without sound, as the refusal must be the same when a sound source is to be
  // opened as well.
  for (bool withAudio : {false, true}) {
    SCOPED_TRACE(withAudio ? "with sound" : "without sound");
    EXPECT_EQ(StartSequence("no/such/folder/x.avi", withAudio), FALSE);
    const CAPSTATUS status = Status();
    EXPECT_FALSE(status.fCapturingNow);
    EXPECT_EQ(status.dwReturn, static_cast<DWORD>(SequenceReturn::kCannotCreate));
  }
  EXPECT_FALSE(std::filesystem::exists("no"));
}

// Without a sound input that delivers sound the recording is made with video only.
TEST_F(RecordingTest, SequenceWithoutASoundInputHasVideoOnly) {
  // Two ways to fail: the first names no GStreamer element at all, the second names a real element
  // with a device that does not exist.
  for (const char* source : {"no-such-audio-source", "alsasrc device=no-such-device"}) {
    SCOPED_TRACE(source);
    // Set after the window was created, so this only works if the source is looked up when a
    // sequence starts.
    setenv(kAudioVariable, source, 1);
    ASSERT_EQ(StartSequence("silent.avi", true), TRUE);
    ASSERT_TRUE(WaitFor([&] { return Status().dwCurrentVideoFrame >= 15; }));
    const CAPSTATUS running = Status();
    EXPECT_TRUE(running.fCapturingNow);
    EXPECT_FALSE(running.fAudioHardware);
    EXPECT_EQ(running.dwReturn, static_cast<DWORD>(SequenceReturn::kRunning));
    ASSERT_EQ(capCaptureStop(window_), TRUE);
    ASSERT_TRUE(WaitUntilCaptureEnds());
    // The absent sound is not reported as an error: the sequence ends as an ordinary stop, and
    // fAudioHardware was the sign of it.
    EXPECT_EQ(Status().dwReturn, static_cast<DWORD>(SequenceReturn::kStopped));
    ExpectCompleteFile(ProbeAvi("silent.avi"), "rawvideo", false, 0.4, 2.0);
  }
}

TEST_F(RecordingTest, SequenceNeedsAFileAndADriverThatHandsOutItsFrames) {
  EXPECT_EQ(capFileSetCaptureFile(window_, ""), FALSE);
  EXPECT_EQ(capCaptureSequence(window_), FALSE) << "no capture file named yet";
  ASSERT_EQ(capDriverConnect(window_, 1), TRUE);
  // StartSequence names a file first, so this refusal comes from the driver and not from the lack
  // of a name; the kNoPicture below confirms it.
  EXPECT_EQ(StartSequence("still.avi", false), FALSE);
  EXPECT_EQ(Status().dwReturn, static_cast<DWORD>(SequenceReturn::kNoPicture));
  EXPECT_FALSE(std::filesystem::exists("still.avi"));
  EXPECT_EQ(capCaptureStop(window_), TRUE);  // nothing to stop
}


// ---------------------------------------------------------------------------------------------
// A recording survives the SIGKILL of its process: this test program runs itself again as the
// recording process, and kills it at a random moment.

constexpr const char* kKillFileVariable = "QUORVANE_KILL_TEST_FILE";
constexpr const char* kKillCompressionVariable = "QUORVANE_KILL_TEST_COMPRESSION";  // a row of the dialog

// The recording process: records with sound until it is killed.
TEST_F(RecordingTest, DISABLED_RecordsUntilKilled) {
  // The DISABLED_ prefix keeps this out of ordinary runs. The variable covers a run that enables
  // disabled tests by hand, which would otherwise record without end.
  const char* fileName = std::getenv(kKillFileVariable);
  if (fileName == nullptr) GTEST_SKIP() << "only as the recording process of the kill test";
  const char* row = std::getenv(kKillCompressionVariable);
  WhenCompressionDialogOpens([row](CompressionDialog& dialog) {
    dialog.CompressorBox()->setCurrentIndex(row != nullptr ? std::atoi(row) : 0);
    dialog.accept();
  });
  capDlgVideoCompression(window_);
  ASSERT_EQ(StartSequence(fileName, true), TRUE);
  // Does not return, so neither a stop nor TearDown touches the file before the kill. If an
  // assertion above fails instead, the process ends by itself, and the parent notices that it was
  // not ended by SIGKILL.
  for (;;) std::this_thread::sleep_for(1s);
}

// Sums over the runs for the closing line of the kill test; a run that breaks off at a fatal
// assertion is not counted.
struct KillFigures {
  long files = 0;
  long frames = 0;
  double largestError = 0;
};

// Starts the recording process, kills it `killAfter` into its recording, and checks its file.
const char* NameOf(Compression::Kind kind) {
  switch (kind) {
    case Compression::Kind::kMotionJpeg:
      return "Motion JPEG";
    case Compression::Kind::kH264:
      return "H.264";
    case Compression::Kind::kUncompressed:
      // Leaves the switch for the return below, so a value outside the enum also gets a text.
      break;
  }
  return "full frames";
}

void KillDuringARecording(const std::string& fileName, Compression::Kind kind, std::chrono::milliseconds killAfter,
                          KillFigures& figures) {
  // The child takes its environment from environ at the spawn, so both variables must be set
  // before it. They are removed right after, so that later processes do not inherit them.
  setenv(kKillFileVariable, fileName.c_str(), 1);
  setenv(kKillCompressionVariable, std::to_string(static_cast<int>(kind)).c_str(), 1);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingTest.DISABLED_RecordsUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  // The argument list must end in a null pointer and point to writable text, hence the std::string
  // variables, which have to outlive the spawn.
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
  unsetenv(kKillFileVariable);
  unsetenv(kKillCompressionVariable);
  // The recording has begun once the file holds more than its header.
  const bool begun = WaitFor(
      [&] {
        std::error_code ignored;
        // On an error, such as a file that does not exist yet, file_size returns the largest
        // possible number, which passes the comparison; the error code has to be checked as well.
        return std::filesystem::file_size(fileName, ignored) > 120000 && !ignored;
      },
      20s);
  // Counted from the moment the file has grown, not from the spawn, so a slow start of the process
  // does not shorten the recording.
  std::this_thread::sleep_for(killAfter);
  ::kill(child, SIGKILL);
  // Waiting for the child's end comes before the assertions: the file can no longer change while
  // it is read, and a failed assertion leaves no process behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(begun) << "the recording process did not record";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording process ended by itself";

  const AviDecoding decoding = DecodeAvi(fileName);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  ASSERT_GT(decoding.videoFrames, 0);
  const AviFile file = ProbeAvi(fileName);
  EXPECT_TRUE(file.readable);
  ASSERT_NE(file.Stream("audio"), nullptr);
  const double decodedSeconds = static_cast<double>(decoding.videoFrames) / 30;
  // The length the file states against the length its frames make up: 100 decoded frames are 3.33
  // s, so a stated 3.0 s gives an error of 0.33 s.
  const double error = std::abs(file.duration - decodedSeconds);
  EXPECT_LE(error, 1.5) << "header " << file.duration << " s, decoded " << decodedSeconds << " s";
  EXPECT_TRUE(GStreamerPlays(fileName, true));
  // GStreamer plays what the index holds, ffmpeg what the file holds: 1.5 s apart at most.
  const long gstreamerFrames = GStreamerDecodedFrames(fileName);
  EXPECT_LE(gstreamerFrames, decoding.videoFrames);
  // 45 frames are the 1.5 s at 30 frames a second.
  EXPECT_GE(gstreamerFrames, decoding.videoFrames - 45);
  if (std::getenv("QUORVANE_KILL_TEST_VLC") != nullptr) {
    std::string said;
    EXPECT_TRUE(VlcPlays(fileName, &said)) << said;
  }
  // A seek to the middle lands on the frame that decoding from the start reaches there.
  const long middle = decoding.videoFrames / 2;
  // The same quarter frame of lead as in the H.264 test, so the seek lands on the middle frame and
  // not on the one after it.
  const Bytes sought = DecodedPicture(fileName, (static_cast<double>(middle) - 0.25) / 30);
  EXPECT_EQ(sought.size(), 320u * 240 * 3);
  EXPECT_TRUE(sought == SequentialPicture(fileName, middle)) << "the seek missed frame " << middle;
  std::printf("killed after %.2f s (%s): %ld frames decoded, header %.2f s, error %.2f s\n",
              static_cast<double>(killAfter.count()) / 1000, NameOf(kind),
              decoding.videoFrames, file.duration, error);
  // Reached only when no fatal assertion has returned before; runs with lesser failures are still
  // counted.
  ++figures.files;
  figures.frames += decoding.videoFrames;
  figures.largestError = std::max(figures.largestError, error);
}

// ---------------------------------------------------------------------------------------------
// A recording goes on through a SIGSTOP and SIGCONT of its process: the pause is left out of
// the file, and what the service says of the file is the file's truth.

constexpr const char* kPauseFileVariable = "QUORVANE_PAUSE_TEST_FILE";
constexpr const char* kPauseLimitVariable = "QUORVANE_PAUSE_TEST_LIMIT";
constexpr long kPauseStopFrames = 90;  // 3 s at 30 a second

// The recording process: records with sound for its time limit, or until this many frames
// when it has none, and writes the service's status of the end beside the file.
TEST_F(RecordingTest, DISABLED_RecordsThroughAPause) {
  const char* fileName = std::getenv(kPauseFileVariable);
  if (fileName == nullptr) GTEST_SKIP() << "only as the recording process of the pause test";
  // The parent sets this together with the file name; 0 means no limit and leads to the stop by
  // frame count below.
  const UINT limit = static_cast<UINT>(std::atoi(std::getenv(kPauseLimitVariable)));
  ASSERT_EQ(StartSequence(fileName, true, limit), TRUE);
  if (limit == 0) {
    // Waits up to 30 s instead of using WaitForFrames with its 20 s, because the parent's
    // five-second pause falls into this wait.
    ASSERT_TRUE(WaitFor([this] { return Status().dwCurrentVideoFrame >= kPauseStopFrames; }, 30s));
    capCaptureStop(window_);
  }
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const CAPSTATUS status = Status();
  FILE* out = std::fopen((std::string(fileName) + ".status").c_str(), "w");
  ASSERT_NE(out, nullptr);
  // The parent reads these four numbers back in the same order: the end reason, frames,
  // milliseconds and sound samples.
  std::fprintf(out, "%lu %lu %lu %lu\n", static_cast<unsigned long>(status.dwReturn),
               static_cast<unsigned long>(status.dwCurrentVideoFrame), static_cast<unsigned long>(status.dwCurrentTimeElapsedMS),
               static_cast<unsigned long>(status.dwCurrentWaveSamples));
  std::fclose(out);
}

TEST_F(RecordingTest, PauseOfTheProcessIsLeftOutAndTheRecordingGoesOn) {
  struct Case {
    const char* name;
    int limitSeconds;  // 0: stopped after kPauseStopFrames
    SequenceReturn end;
    pid_t child = 0;
  };
  Case cases[] = {{"stopped-by-the-user", 0, SequenceReturn::kStopped}, {"to-a-time-limit", 4, SequenceReturn::kTimeLimit}};
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingTest.DISABLED_RecordsThroughAPause";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  // Both children are started before either is waited for, so they record side by side and one
  // pause serves both. Each takes its own settings from the environment as it stands at its spawn.
  for (Case& c : cases) {
    setenv(kPauseFileVariable, folder_.File(std::string(c.name) + ".avi").c_str(), 1);
    setenv(kPauseLimitVariable, std::to_string(c.limitSeconds).c_str(), 1);
    ASSERT_EQ(::posix_spawn(&c.child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
  }
  unsetenv(kPauseFileVariable);
  unsetenv(kPauseLimitVariable);
  // About a second into both recordings (a 320x240 frame is 230 KB), both processes stop for 5 s.
  for (Case& c : cases) {
    EXPECT_TRUE(WaitFor([&] {
      std::error_code ignored;
      // Thirty uncompressed frames of 230400 bytes, about 6.9 MB. The error check is needed
      // because a file that is not there yet reports the largest possible size.
      return std::filesystem::file_size(folder_.File(std::string(c.name) + ".avi"), ignored) > 30 * 230400 && !ignored;
    }, 20s)) << c.name;
  }
  for (Case& c : cases) ::kill(c.child, SIGSTOP);
  std::this_thread::sleep_for(5s);  // the pause itself
  for (Case& c : cases) ::kill(c.child, SIGCONT);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs and its id once it has ended,
    // which makes it fit for polling with a time limit.
    EXPECT_TRUE(WaitFor([&] { return ::waitpid(c.child, &status, WNOHANG) == c.child; }, 30s));
    // A gtest program exits with a code other than 0 when a test fails, so the child's own
    // assertions come through here. The status file is read only after this, when it is complete.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording process failed";
    const std::string fileName = folder_.File(std::string(c.name) + ".avi");
    unsigned long end = 0, frames = 0, milliseconds = 0, samples = 0;
    FILE* in = std::fopen((fileName + ".status").c_str(), "r");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fscanf(in, "%lu %lu %lu %lu", &end, &frames, &milliseconds, &samples), 4);
    std::fclose(in);
    EXPECT_EQ(end, static_cast<unsigned long>(c.end));
    const AviDecoding decoding = DecodeAvi(fileName);
    EXPECT_TRUE(decoding.clean) << decoding.errors;
    EXPECT_EQ(decoding.videoFrames, static_cast<long>(frames));
    // Neither the pause nor more than a second of repeats at the end.
    const long least = c.limitSeconds > 0 ? 30L * c.limitSeconds : kPauseStopFrames;
    EXPECT_GE(decoding.videoFrames, least - 1);
    EXPECT_LE(decoding.videoFrames, c.limitSeconds > 0 ? least + 1 : least + 31);
    const AviFile file = ProbeAvi(fileName);
    EXPECT_NEAR(file.duration, static_cast<double>(decoding.videoFrames) / 30, 0.1);
    // Compares what the service said at the end with what the file holds; had the pause been
    // counted as recording time, it would be about 5 s too long.
    EXPECT_NEAR(milliseconds / 1000.0, file.duration, 0.05) << "the length the service tells";
    const AviStream* sound = file.Stream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->duration, file.duration, 0.3) << "the sound in step with the pictures";
    EXPECT_EQ(static_cast<double>(samples), static_cast<double>(sound->frames));
    EXPECT_TRUE(GStreamerPlays(fileName, true));
  }
}

// QUORVANE_KILL_RUNS sets the number of runs: a few by default, 20 in scripts/soak.
TEST(RecordingKillTest, FileKilledAtAnyMomentPlaysSeeksAndKnowsItsLength) {
  const char* runsAsked = std::getenv("QUORVANE_KILL_RUNS");
  // Text that is not a number gives 0 from atoi and is raised to 1, so at least one run takes
  // place.
  const int runs = runsAsked != nullptr ? std::max(1, std::atoi(runsAsked)) : 3;
  TemporaryWorkingDirectory folder;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment(1000, 6000);
  KillFigures figures;
  for (int run = 0; run < runs; ++run) {
    // Goes through the compressions in turn, so the default of three runs covers each once.
    const auto kind = static_cast<Compression::Kind>(run % 3);
    const auto killAfter = std::chrono::milliseconds(moment(random));
    SCOPED_TRACE(testing::Message() << "run " << run << ", " << NameOf(kind) << ", killed after " << killAfter.count()
                                    << " ms");
    // Each run has a file name of its own; a file left by an earlier run would otherwise pass for
    // a recording that has already begun.
    KillDuringARecording(folder.File("killed" + std::to_string(run) + ".avi"), kind, killAfter, figures);
  }
  std::printf("kill test: %ld files, %ld frames decoded, largest duration error %.2f s\n", figures.files,
              figures.frames, figures.largestError);
}

}  // namespace
