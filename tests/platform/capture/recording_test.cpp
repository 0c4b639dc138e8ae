// Recording through the capture window, with the real virtual camera and real GStreamer
// pipelines; the files are checked by ffprobe.
#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/AviProbe.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/CompressionDialog.h"
#include "platform/capture/VirtualCamera.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/ui/Window.h"
#include "fixtures/HostWindow.h"

namespace {

using capture::Compression;
using capture::CompressionDialog;
using namespace std::chrono_literals;

constexpr const char* kAudioVariable = "QUORVANE_AUDIO_SOURCE";

// A driver that delivers frames but cannot hand every one of them out.
class StillOnlyDriver final : public capture::CaptureDriver {
 public:
  bool Connect() override { return true; }
  void Disconnect() override {}
  bool GetName(std::string& name) const override {
    name = "Still";
    return true;
  }
  bool GetVersion(std::string& version) const override {
    version = "1";
    return true;
  }
  bool GetCaps(CAPDRIVERCAPS&) const override { return true; }
  capture::FrameSize GetVideoSize() const override { return {64, 48}; }
  std::shared_ptr<const capture::Frame> LatestFrame() const override {
    auto frame = std::make_shared<capture::Frame>();
    frame->width = 64;
    frame->height = 48;
    frame->stride = 3 * 64;
    frame->pixels = capture::FramePixels(std::vector<std::uint8_t>(static_cast<std::size_t>(frame->stride) * 48, 0x80));
    return frame;
  }
  bool ShowSourceDialog(QWidget*) override { return false; }
  bool ShowFormatDialog(QWidget*) override { return false; }
  bool ShowDisplayDialog(QWidget*) override { return false; }
};

// Runs `choose` on the compression dialog once its loop runs, as a user would act on it.
void WhenCompressionDialogOpens(std::function<void(CompressionDialog&)> choose) {
  QTimer::singleShot(0, [choose] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<CompressionDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
        choose(*dialog);
        return;
      }
    }
    ADD_FAILURE() << "no compression dialog open";
  });
}

class RecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv(kAudioVariable, "audiotestsrc is-live=true", 1);
    capture::SetDriversForTesting([] {
      capture::DriverList drivers;
      drivers.push_back(std::make_unique<capture::VirtualCamera>("scene"));
      drivers.push_back(std::make_unique<StillOnlyDriver>());
      return drivers;
    });
    host_ = std::make_unique<HostWindow>();
    window_ = capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                      host_->GetSafeHwnd(), 0);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(capDriverConnect(window_, 0), TRUE);
  }

  void TearDown() override {
    host_.reset();
    capture::SetDriversForTesting(nullptr);
    unsetenv(kAudioVariable);
  }

  // Background recording with sound as asked, limited to `limitSeconds` (0: none).
  LRESULT StartSequence(const char* fileName, bool withAudio, UINT limitSeconds = 0) {
    CAPTUREPARMS parameters;
    EXPECT_EQ(capCaptureGetSetup(window_, &parameters, sizeof parameters), TRUE);
    parameters.fYield = TRUE;
    parameters.fCaptureAudio = withAudio ? TRUE : FALSE;
    parameters.fLimitEnabled = limitSeconds > 0 ? TRUE : FALSE;
    parameters.wTimeLimit = limitSeconds;
    EXPECT_EQ(capCaptureSetSetup(window_, &parameters, sizeof parameters), TRUE);
    EXPECT_EQ(capFileSetCaptureFile(window_, fileName), TRUE);
    return capCaptureSequence(window_);
  }

  CAPSTATUS Status() {
    CAPSTATUS status;
    EXPECT_EQ(capGetStatus(window_, &status, sizeof status), TRUE);
    return status;
  }

  // True once the sequence has ended and its file is complete, within twenty seconds.
  bool WaitUntilCaptureEnds() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (!Status().fCapturingNow) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  TemporaryWorkingDirectory folder_;
  std::unique_ptr<HostWindow> host_;
  HWND window_ = nullptr;
};

// The picture at `seconds` into the video, as rows of B G R from the top; empty on failure.
Bytes DecodedPicture(const std::string& fileName, double seconds) {
  const std::string command = "ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + fileName +
                              "' -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
  Bytes picture;
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return picture;
  std::uint8_t chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, output)) > 0;) {
    picture.insert(picture.end(), chunk, chunk + got);
  }
  ::pclose(output);
  return picture;
}

// The share of bytes of a 320x240 picture that are within `tolerance` of a saved BMP frame.
double ShareAlike(const Bytes& picture, const Bytes& bmp, int tolerance) {
  constexpr std::size_t kRow = 320 * 3;
  if (picture.size() != kRow * 240 || bmp.size() != 54 + kRow * 240) return 0;
  std::size_t alike = 0;
  for (std::size_t y = 0; y < 240; ++y) {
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
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, codec);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_EQ(video->frameRate, "30/1") << "the camera's rate";
  const AviStream* audio = file.Stream("audio");
  EXPECT_EQ(audio != nullptr, withAudio);
  if (audio != nullptr) {
    EXPECT_EQ(audio->codec, "pcm_s16le");
    EXPECT_NEAR(audio->duration, video->duration, 0.3);
  }
}

TEST_F(RecordingTest, StopCompletesAFullFrameFileWithSoundWhileThePreviewGoesOn) {
  ASSERT_EQ(StartSequence("sound.avi", true), TRUE);
  EXPECT_TRUE(Status().fCapturingNow);
  EXPECT_EQ(StartSequence("second.avi", false), FALSE) << "one sequence at a time";
  std::this_thread::sleep_for(700ms);
  // Frames are still saved while the recording runs.
  EXPECT_EQ(capFileSaveDIB(window_, "during.bmp"), TRUE);
  EXPECT_EQ(ReadFileBytes("during.bmp").size(), 54u + 320 * 240 * 3);
  std::this_thread::sleep_for(700ms);
  const CAPSTATUS running = Status();
  EXPECT_GT(running.dwCurrentVideoFrame, 20u);
  EXPECT_EQ(running.dwCurrentVideoFramesDropped, 0u);

  ASSERT_EQ(capCaptureStop(window_), TRUE);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("sound.avi"), "rawvideo", true, 1.0, 2.5);
  // The room is still in the first second: the video shows what the saved frame shows.
  EXPECT_GT(ShareAlike(DecodedPicture("sound.avi", 0.5), ReadFileBytes("during.bmp"), 12), 0.95);
  EXPECT_FALSE(ProbeAvi("second.avi").readable);

  // A new sequence into the same name replaces the finished file.
  ASSERT_EQ(StartSequence("sound.avi", false), TRUE);
  std::this_thread::sleep_for(500ms);
  capCaptureStop(window_);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("sound.avi"), "rawvideo", false, 0.2, 1.5);
}

TEST_F(RecordingTest, TimeLimitEndsAMotionJpegSequenceByItself) {
  WhenCompressionDialogOpens([](CompressionDialog& dialog) {
    ASSERT_EQ(dialog.CompressorBox()->count(), 2);
    EXPECT_EQ(dialog.CompressorBox()->itemText(0).toStdString(), "Full Frames (Uncompressed)");
    EXPECT_EQ(dialog.CompressorBox()->itemText(1).toStdString(), "Motion JPEG");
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
    EXPECT_EQ(dialog.ChosenCompression(), (Compression{Compression::Kind::kMotionJpeg, 40}));
    dialog.CompressorBox()->setCurrentIndex(0);
    dialog.reject();
  });
  EXPECT_EQ(capDlgVideoCompression(window_), TRUE);

  ASSERT_EQ(StartSequence("limited.avi", false, 1), TRUE);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  ExpectCompleteFile(ProbeAvi("limited.avi"), "mjpeg", false, 0.8, 1.3);
}

TEST_F(RecordingTest, DestroyingTheWindowCompletesTheFile) {
  ASSERT_EQ(StartSequence("closed.avi", true), TRUE);
  std::this_thread::sleep_for(800ms);
  host_.reset();
  EXPECT_FALSE(IsWindow(window_));
  ExpectCompleteFile(ProbeAvi("closed.avi"), "rawvideo", true, 0.5, 2.0);
}

TEST_F(RecordingTest, DisconnectingTheDriverCompletesTheFile) {
  ASSERT_EQ(StartSequence("unplugged.avi", false), TRUE);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(capDriverDisconnect(window_), TRUE);
  host_.reset();
  ExpectCompleteFile(ProbeAvi("unplugged.avi"), "rawvideo", false, 0.3, 1.5);
}

TEST_F(RecordingTest, SequenceThatCannotStartLeavesNoFile) {
  WriteFileBytes("older.avi", Bytes{'k', 'e', 'e', 'p'});
  struct Case {
    const char* name;
    const char* fileName;
    const char* audioSource;  // null: no sound
  };
  for (const Case& c : {Case{"missing folder", "no/such/folder/x.avi", nullptr},
                        Case{"missing folder with sound", "no/such/folder/x.avi", "audiotestsrc is-live=true"},
                        Case{"no such audio source", "older.avi", "no-such-audio-source"},
                        Case{"audio source that fails to open", "older.avi", "alsasrc device=no-such-device"}}) {
    SCOPED_TRACE(c.name);
    if (c.audioSource != nullptr) setenv(kAudioVariable, c.audioSource, 1);
    EXPECT_EQ(StartSequence(c.fileName, c.audioSource != nullptr), FALSE);
    EXPECT_FALSE(Status().fCapturingNow);
  }
  EXPECT_FALSE(std::filesystem::exists("no"));
  // A failed sound source is found before the file is touched.
  EXPECT_EQ(ReadFileBytes("older.avi"), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(RecordingTest, SequenceNeedsAFileAndADriverThatHandsOutItsFrames) {
  EXPECT_EQ(capFileSetCaptureFile(window_, ""), FALSE);
  EXPECT_EQ(capCaptureSequence(window_), FALSE) << "no capture file named yet";
  ASSERT_EQ(capDriverConnect(window_, 1), TRUE);
  EXPECT_EQ(StartSequence("still.avi", false), FALSE);
  EXPECT_FALSE(std::filesystem::exists("still.avi"));
  EXPECT_EQ(capCaptureStop(window_), TRUE);  // nothing to stop
}

}  // namespace
