// Device cameras on a real camera stack: a PipeWire node that offers itself as webcams do,
// found by GStreamer's device monitor, connected, switched between formats, saved, recorded
// and unplugged.
#include <gst/gst.h>

#include <QComboBox>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureWindowFixture.h"
#include "PipeWireStack.h"
#include "fixtures/AviProbe.h"
#include "fixtures/WhenDialogOpens.h"
#include "platform/capture/DeviceCameraDialogs.h"

namespace {

using capture::DeviceFormatDialog;
using capture::FrameSize;

// The stack runs for the whole test program, since the program's device monitor starts once,
// at its first use, and connects to the PipeWire it finds then.
class PipeWireEnvironment final : public testing::Environment {
 public:
  // Only where a test of it runs: CTest runs each test in a process of its own.
  void SetUp() override {
    // test_to_run_count() leaves out tests that the filter excludes. With a filter such as
    // JpegToPixelsTest.* it is 0, so no daemon starts and both statics keep their empty values.
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    bool wanted = false;
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
      const testing::TestSuite& suite = *tests.GetTestSuite(i);
      wanted = wanted || (std::string(suite.name()) == "PipeWireCameraTest" && suite.test_to_run_count() > 0);
    }
    if (!wanted) return;
    std::string why;
    stack_ = pipewire_stack::Stack::Start(why);
    // The start failure is kept rather than asserted here, so the fixture's SetUp can show the
    // reason in every test that needs the stack.
    if (!stack_) failure_ = "no PipeWire stack: " + why;
  }
  // Ends the daemons and restores the environment while GoogleTest is still running, not during
  // static destruction at exit.
  void TearDown() override { stack_.reset(); }

  static std::unique_ptr<pipewire_stack::Stack> stack_;
  static std::string failure_;
};

std::unique_ptr<pipewire_stack::Stack> PipeWireEnvironment::stack_;
std::string PipeWireEnvironment::failure_;
// Registered during static initialization, so it is in place before the tests run. GoogleTest owns
// and deletes the object; stack_ and failure_ are static because the fixture has no other way to
// reach them.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new PipeWireEnvironment);

class PipeWireCameraTest : public testing::Test, protected CaptureWindowFixture {
 protected:
  // Fixtures are constructed after the environments' SetUp, so the pointer is final here: either
  // the running stack or null after a failed start.
  PipeWireCameraTest() : stack_(PipeWireEnvironment::stack_.get()) {}

  void SetUp() override {
    ASSERT_NE(stack_, nullptr) << PipeWireEnvironment::failure_;
    std::string why;
    ASSERT_TRUE(stack_->PlugCamera(why)) << why;
    camera_ = stack_->FindCamera();
    ASSERT_NE(camera_, nullptr);
    Open({camera_.get()});
    ASSERT_TRUE(capDriverConnect(window_, 0));
  }
  // GoogleTest calls this even after a fatal failure in SetUp, hence both null checks. A test that
  // has already unplugged the camera is fine, since UnplugCamera does nothing the second time.
  void TearDown() override {
    if (window_ != nullptr) capDriverDisconnect(window_);
    if (stack_ != nullptr) stack_->UnplugCamera();
  }

  // Chooses `size` in `encoding` in the camera's format dialog, checking the sizes it offers.
  void ChooseFormat(FrameSize size, const char* encoding) {
    // The handler must be registered before capDlgVideoFormat below opens the dialog.
    WhenDialogOpens<DeviceFormatDialog>([size, encoding](DeviceFormatDialog& dialog) {
      std::vector<std::string> sizes;
      for (int row = 0; row < dialog.SizeList()->count(); ++row) {
        sizes.push_back(dialog.SizeList()->item(row)->text().toStdString());
      }
      // Compares order as well as content: smallest first, and each size listed once, although
      // 1280 x 720 comes in both MJPEG and YUY2.
      EXPECT_EQ(sizes, (std::vector<std::string>{"640 x 480", "1280 x 720", "1920 x 1080"}));
      const auto row = std::find(sizes.begin(), sizes.end(),
                                 std::to_string(size.width) + " x " + std::to_string(size.height));
      ASSERT_NE(row, sizes.end());
      dialog.SizeList()->setCurrentRow(static_cast<int>(row - sizes.begin()));
      // findText gives -1 for a text that is not in the box, which the assertion stops before it
      // is used as an index.
      const int encodingRow = dialog.EncodingBox()->findText(encoding);
      ASSERT_GE(encodingRow, 0) << encoding;
      dialog.EncodingBox()->setCurrentIndex(encodingRow);
      EXPECT_EQ(dialog.RateBox()->currentText().toStdString(), "30 fps");
      dialog.accept();
    });
    EXPECT_TRUE(capDlgVideoFormat(window_));
  }

  // Borrowed from PipeWireEnvironment, which keeps one stack for all tests; only the camera is
  // plugged in anew for each.
  pipewire_stack::Stack* const stack_;
  std::unique_ptr<GstDevice, platform::GstObjectUnref> camera_;
};

TEST_F(PipeWireCameraTest, TheNodeIsACameraThatStartsNearVgaAndDeliversEveryFormatItOffers) {
  char name[100] = {};
  ASSERT_TRUE(capDriverGetName(window_, name, sizeof name));
  EXPECT_STREQ(name, pipewire_stack::Stack::kCameraName);
  CAPDRIVERCAPS caps;
  ASSERT_TRUE(capDriverGetCaps(window_, &caps, sizeof caps));
  EXPECT_EQ(caps.fHasDlgVideoFormat, TRUE);

  // No format has been chosen yet, so this is the size the camera starts with by itself.
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  EXPECT_EQ(SavedFrameSize("vga.bmp"), (FrameSize{640, 480}));

  struct Case {
    FrameSize size;
    const char* encoding;
  };
  // Each case changes something from the one before: the first leaves 640 x 480, the third changes
  // only the encoding at 1280 x 720, and the last returns to the starting size.
  for (const Case& c : {Case{{1920, 1080}, "MJPEG"}, Case{{1280, 720}, "YUY2"}, Case{{1280, 720}, "MJPEG"},
                        Case{{640, 480}, "YUY2"}}) {
    SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.size.width));
    ChooseFormat(c.size, c.encoding);
    EXPECT_EQ(StatusSize(), c.size);
    const FramePointer frame = NextFrame(Driver());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, c.size.width);
    EXPECT_EQ(frame->height, c.size.height);
    EXPECT_EQ(SavedFrameSize("frame.bmp"), c.size);
    const Bytes file = ReadFileBytes("frame.bmp");
    // A 14-byte file header and a 40-byte info header, then 3 bytes per pixel. Rows need no
    // padding, as the widths are multiples of 4: 640 x 480 gives 54 + 921600 = 921654 bytes.
    EXPECT_EQ(file.size(), 54u + 3u * c.size.width * c.size.height);
  }
}

TEST_F(PipeWireCameraTest, ARecordingOfTheCameraHoldsItsFrames) {
  // Chosen before recording, so the 1280 x 720 found in the file cannot be the starting format.
  ChooseFormat({1280, 720}, "MJPEG");
  ASSERT_NE(NextFrame(Driver()), nullptr);
  Record("camera.avi", 10);
  StopRecording();
  const AviFile file = ProbeAvi("camera.avi");
  EXPECT_TRUE(file.readable);
  EXPECT_TRUE(file.indexed);
  const AviStream* video = file.Stream("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 1280);
  EXPECT_EQ(video->height, 720);
  // A lower bound, because more frames can arrive before StopRecording takes effect.
  EXPECT_GE(video->frames, 10);
}

TEST_F(PipeWireCameraTest, UnpluggingTheCameraStopsItsFramesAndCompletesTheRecording) {
  ASSERT_NE(NextFrame(Driver()), nullptr);
  Record("unplugged.avi", 5);
  // The camera's process ends while the sequence is still running; StopRecording comes only after
  // the checks on the lost camera.
  stack_->UnplugCamera();
  EXPECT_TRUE(FramesStop(Driver()));
  // The device monitor learns of the removal asynchronously, so the listing is polled instead of
  // checked once.
  EXPECT_TRUE(WaitFor([this] { return stack_->FindCamera() == nullptr; })) << "the node is still listed";
  // A file left from earlier would hide the result: only after this removal does a size of 0 show
  // that the failed save wrote nothing.
  std::remove("AKT.BMP");
  EXPECT_FALSE(capFileSaveDIB(window_, "AKT.BMP"));
  EXPECT_EQ(ReadFileBytes("AKT.BMP").size(), 0u);
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480})) << "the windows keep their size";
  StopRecording();
  const AviFile file = ProbeAvi("unplugged.avi");
  EXPECT_TRUE(file.readable);
  const AviStream* video = file.Stream("video");
  ASSERT_NE(video, nullptr);
  // The frames recorded before the unplugging must survive in the completed file.
  EXPECT_GE(video->frames, 5);
}

}  // namespace
