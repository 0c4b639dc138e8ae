// The warning that the recordings' folder holds less than 10 minutes: the rule, the message box
// of START on a small disk, and the one protocol and standard-error line of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "area/AreaMask.h"
#include "detect/DetectionRun.h"
#include "detect/RecordingRoom.h"
#include "fixtures/SmallDisk.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

TEST(RecordingRoomRuleTest, ShortBelowTheSecondsAskedAndNeverWhenTheRateIsUnknown) {
  struct Case {
    std::uint64_t freeBytes;
    std::uint64_t bytesPerSecond;
    bool shortOfRoom;
  };
  for (const Case& c : {Case{599, 1, true}, Case{600, 1, false}, Case{0, 1, true}, Case{1ull << 40, 27'648'000, false},
                        Case{16'000'000'000ull, 27'648'000, true}, Case{0, 0, false}}) {
    EXPECT_EQ(detection::RoomIsShort(c.freeBytes, c.bytesPerSecond, 600), c.shortOfRoom)
        << c.freeBytes << " bytes at " << c.bytesPerSecond << " a second";
  }
}

// The fake camera's 320x240 full frames take 230 KB each: 10 minutes are far more than 8 MB.
class RecordingRoomTest : public AppFixture {
 protected:
  void SetUp() override {
    devices.Install(0);
    OpenMainWindow();
    ASSERT_TRUE(Tick());
    CreateAreaMaskOfSize(320, 240);
    areaMask.cells[0] = 1;
    SaveAreaMask();
    detectorSettings.recordAvi = 1;
    detectorSettings.createProtocol = 1;
    ASSERT_TRUE(disk_.Mounted()) << "no tmpfs can be mounted here";
  }

  void UseFolder(const std::string& aviFile) {
    std::snprintf(detectorSettings.motionAviFileName, sizeof detectorSettings.motionAviFileName, "%s", aviFile.c_str());
  }

  static std::string Protocol() {
    std::ifstream in(detectorSettings.protocolFileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  SmallDisk disk_{8 << 20};
};

TEST_F(RecordingRoomTest, StartWarnsOfASmallDiskAndStartsTheRunAnyway) {
  UseFolder(disk_.File("MOVE_.AVI"));
  mainWindow_->SendCommand(1040);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text.find("Less than 10 minutes of recording fit beside " + disk_.File("MOVE_.AVI")), 0u)
      << desktop.messages[0].text;
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured");
  EXPECT_TRUE(detectionRun.active);
  mainWindow_->SendCommand(1041);

  // A folder with room, or a run that records nothing, is not warned of.
  UseFolder("MOVE_.AVI");
  mainWindow_->SendCommand(1040);
  UseFolder(disk_.File("MOVE_.AVI"));
  detectorSettings.recordAvi = 0;
  detectorSettings.takePicture = 1;
  mainWindow_->SendCommand(1041);
  mainWindow_->SendCommand(1040);
  EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(RecordingRoomTest, RunThatRecordsIsWarnedOncePerRun) {
  UseFolder(disk_.File("MOVE_.AVI"));
  mainWindow_->SendCommand(1040);
  detectionRun.recording = true;  // as the recording action leaves it
  testing::internal::CaptureStderr();
  Ticks(2 * detection::kWatchTicks + 1);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told.find("quorvane: Less than 10 minutes of recording fit beside"), 0u) << told;
  EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line: " << told;
  const std::string protocol = Protocol();
  EXPECT_NE(protocol.find("  DISK: Less than 10 minutes of recording fit beside"), std::string::npos) << protocol;
  EXPECT_EQ(protocol.find('\n'), protocol.size() - 1) << "one line: " << protocol;

  // The next run warns again.
  detectionRun.recording = false;
  mainWindow_->SendCommand(1041);
  mainWindow_->SendCommand(1040);
  detectionRun.recording = true;
  testing::internal::CaptureStderr();
  Tick();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Less than 10 minutes"), std::string::npos);
}

}  // namespace
