// The seconds a capture window keeps before each sequence: every frame carries its number,
// so the files tell exactly where they begin and end.
#include <QComboBox>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/AviProbe.h"
#include "fixtures/HostWindow.h"
#include "fixtures/PacedDriver.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"
#include "fixtures/WhenDialogOpens.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/CompressionDialog.h"

namespace {

using namespace std::chrono_literals;

// 30 frames a second whose number is drawn as 16 bars of 4 pixels, black for 0 and white for
// 1, lowest bit first: sharp enough to survive any compression.
class CountingDriver final : public PacedDriver {
 public:
  CountingDriver(int width, int height) : PacedDriver("Counting", {width, height}), width_(width), height_(height) {}
  ~CountingDriver() override { SetFrameListener(nullptr); }
  std::shared_ptr<const capture::Frame> LatestFrame() const override { return MakeFrame(delivered_); }
  // The number of the newest frame handed to the recording, or being handed.
  int Delivered() const { return delivered_; }

 private:
  std::shared_ptr<const capture::Frame> FrameToFeed(int) override { return MakeFrame(++delivered_); }

  std::shared_ptr<const capture::Frame> MakeFrame(int number) const {
    auto frame = std::make_shared<capture::Frame>();
    frame->width = width_;
    frame->height = height_;
    frame->bytesPerPixel = 3;
    frame->stride = 3 * width_;
    frame->rateNumerator = 30;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame->stride) * height_, 0);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < 64 && x < width_; ++x) {
        const bool one = ((number >> (x / 4)) & 1) != 0;
        std::fill_n(bytes.data() + static_cast<std::size_t>(y) * frame->stride + 3 * x, 3, one ? 255 : 0);
      }
    }
    frame->pixels = decltype(frame->pixels)(std::move(bytes));
    return frame;
  }

  const int width_;
  const int height_;
  std::atomic<int> delivered_{0};
};

// The numbers of a file's frames, in the order a player shows them.
std::vector<int> FrameNumbers(const std::string& fileName, int width, int height) {
  const std::string pictures =
      CommandOutput("ffmpeg -nostdin -v error -i '" + fileName + "' -vsync 0 -f rawvideo -pix_fmt gray - 2>/dev/null");
  const std::size_t size = static_cast<std::size_t>(width) * height;
  std::vector<int> numbers;
  for (std::size_t at = 0; at + size <= pictures.size(); at += size) {
    int number = 0;
    for (int bit = 0; bit < 16; ++bit) {
      const auto value = static_cast<unsigned char>(pictures[at + static_cast<std::size_t>(height / 2) * width + 4 * bit + 2]);
      if (value > 128) number |= 1 << bit;
    }
    numbers.push_back(number);
  }
  return numbers;
}

// Every number once, each one more than the one before.
bool Consecutive(const std::vector<int>& numbers) {
  for (std::size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] != numbers[i - 1] + 1) return false;
  return !numbers.empty();
}

std::uint64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

class RecordingLeadTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setenv("QUORVANE_AUDIO_SOURCE", "audiotestsrc is-live=true", 1);
    capture::SetDriversForTesting([this] {
      capture::DriverList drivers;
      auto driver = std::make_unique<CountingDriver>(64, 48);
      camera_ = driver.get();
      drivers.push_back(std::move(driver));
      auto large = std::make_unique<CountingDriver>(1920, 1080);
      largeCamera_ = large.get();
      drivers.push_back(std::move(large));
      return drivers;
    });
    host_ = std::make_unique<HostWindow>();
    window_ = capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, host_->GetSafeHwnd(), 0);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(capDriverConnect(window_, 0), TRUE);
  }

  void TearDown() override {
    host_.reset();
    capture::SetDriversForTesting(nullptr);
    unsetenv("QUORVANE_AUDIO_SOURCE");
  }

  void ChooseCompression(int index) {
    WhenDialogOpens<capture::CompressionDialog>([index](capture::CompressionDialog& dialog) {
      dialog.CompressorBox()->setCurrentIndex(index);
      dialog.accept();
    });
    ASSERT_EQ(capDlgVideoCompression(window_), TRUE);
  }

  void SetParameters(bool withAudio, UINT limitSeconds) {
    CAPTUREPARMS parameters;
    ASSERT_EQ(capCaptureGetSetup(window_, &parameters, sizeof parameters), TRUE);
    parameters.fCaptureAudio = withAudio ? TRUE : FALSE;
    parameters.fLimitEnabled = TRUE;
    parameters.wTimeLimit = limitSeconds;
    ASSERT_EQ(capCaptureSetSetup(window_, &parameters, sizeof parameters), TRUE);
  }

  // Starts a sequence into `fileName`; the number of the newest frame at that moment.
  int Start(const char* fileName) {
    EXPECT_EQ(capFileSetCaptureFile(window_, fileName), TRUE);
    const int newest = camera_->Delivered();
    EXPECT_EQ(capCaptureSequence(window_), TRUE);
    return newest;
  }

  CAPSTATUS Status() {
    CAPSTATUS status;
    EXPECT_EQ(capGetStatus(window_, &status, sizeof status), TRUE);
    return status;
  }

  bool WaitUntilCaptureEnds() { return WaitFor([this] { return !Status().fCapturingNow; }, 20s); }

  TemporaryWorkingDirectory folder_;
  std::unique_ptr<HostWindow> host_;
  HWND window_ = nullptr;
  CountingDriver* camera_ = nullptr;
  CountingDriver* largeCamera_ = nullptr;
};

// Uncompressed, Motion JPEG and H.264 alike: the first file begins 2 s (60 frames) before it
// was started and lasts 1 s after; the next, started at once, begins where the first ended.
TEST_P(RecordingLeadTest, FileBeginsTheKeptSecondsBeforeAndTheNextWhereTheLastEnded) {
  const bool h264 = GetParam() == 2;
  ChooseCompression(GetParam());
  SetParameters(false, 1);
  ASSERT_EQ(capSetSequenceLead(window_, 2), 2);
  ASSERT_TRUE(WaitFor([this] { return camera_->Delivered() > 100; }, 10s));
  const int first = Start("first.avi");
  ASSERT_TRUE(WaitUntilCaptureEnds());
  EXPECT_EQ(Status().dwReturn, static_cast<DWORD>(SequenceReturn::kTimeLimit));
  CAPSEQUENCENOTES notes;
  ASSERT_EQ(capGetSequenceNotes(window_, &notes, sizeof notes), TRUE);
  const int second = Start("second.avi");
  ASSERT_TRUE(WaitUntilCaptureEnds());

  const std::vector<int> one = FrameNumbers("first.avi", 64, 48);
  const std::vector<int> two = FrameNumbers("second.avi", 64, 48);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  EXPECT_TRUE(Consecutive(one)) << "no frame twice, none missing";
  EXPECT_TRUE(Consecutive(two));
  // An H.264 file begins at the key frame at or before the moment, at most a second earlier.
  EXPECT_LE(one.front(), first - 60 + 1);
  EXPECT_GE(one.front(), first - 60 - (h264 ? 30 : 1));
  EXPECT_NEAR(notes.dwLeadMilliseconds, (first - one.front()) * 1000.0 / 30, 40.0);
  EXPECT_NEAR(one.back(), first + 30, 2) << "1 s after it was started";
  EXPECT_EQ(two.front(), one.back() + 1) << "the second begins where the first ended, started " << second - first
                                         << " frames later";
  EXPECT_NEAR(two.back(), second + 30, 2);
}

INSTANTIATE_TEST_SUITE_P(Compressions, RecordingLeadTest, testing::Values(0, 1, 2));

// The sound kept with the pictures starts and ends with them, within 40 ms.
TEST_F(RecordingLeadTest, KeptSoundStaysInStepWithThePictures) {
  ChooseCompression(1);
  SetParameters(true, 1);
  ASSERT_EQ(capSetSequenceLead(window_, 3), 3);
  ASSERT_TRUE(WaitFor([this] { return camera_->Delivered() > 120; }, 10s));
  Start("sound.avi");
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const AviFile file = ProbeAvi("sound.avi");
  ASSERT_NE(file.Stream("video"), nullptr);
  ASSERT_NE(file.Stream("audio"), nullptr);
  EXPECT_NEAR(file.Stream("video")->duration, 4.0, 0.07);
  EXPECT_NEAR(file.Stream("audio")->duration, file.Stream("video")->duration, 0.04);
}

// Keeping ends: the next sequence begins when it is started, and a running one is left to its end.
TEST_F(RecordingLeadTest, EndedKeepingLeavesARunningFileToItsEnd) {
  ChooseCompression(1);
  SetParameters(false, 1);
  ASSERT_EQ(capSetSequenceLead(window_, 1), 1);
  ASSERT_TRUE(WaitFor([this] { return camera_->Delivered() > 45; }, 10s));
  const int first = Start("kept.avi");
  EXPECT_EQ(capSetSequenceLead(window_, 0), 0);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const std::vector<int> kept = FrameNumbers("kept.avi", 64, 48);
  ASSERT_FALSE(kept.empty());
  EXPECT_NEAR(kept.front(), first - 30, 1);
  EXPECT_NEAR(kept.back(), first + 30, 2);
  const int second = Start("plain.avi");
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const std::vector<int> plain = FrameNumbers("plain.avi", 64, 48);
  ASSERT_FALSE(plain.empty());
  EXPECT_GE(plain.front(), second - 1) << "no seconds before it";
}

// At 1920x1080 uncompressed one second fits in 256 MB, so ten are cut to one, and what is
// kept stays within the bound while frames keep coming.
TEST_F(RecordingLeadTest, LargePicturesKeepOnlyWhatFitsInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr bool kResidentSizeTells = false;  // shadow memory and quarantines grow with every allocation
#else
  constexpr bool kResidentSizeTells = true;
#endif
  ASSERT_EQ(capDriverConnect(window_, 1), TRUE);
  SetParameters(false, 1);
  const std::uint64_t before = ResidentBytes();
  ASSERT_EQ(capSetSequenceLead(window_, 10), 1);
  ASSERT_EQ(capture::SequenceLeadSecondsThatFit(window_), 1u);
  // Well past the 1.25 s that are kept, the resident size measured all along.
  std::uint64_t most = 0;
  EXPECT_TRUE(WaitFor([&] {
    most = std::max(most, ResidentBytes());
    return largeCamera_->Delivered() > 90;
  }, 30s));
  if (kResidentSizeTells) {
    EXPECT_LT(most - before, std::uint64_t{300} << 20) << "kept frames beyond 256 MB and a few in flight";
  }
  EXPECT_EQ(capSetSequenceLead(window_, 0), 0);
}

}  // namespace
