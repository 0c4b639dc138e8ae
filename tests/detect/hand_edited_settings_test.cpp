// Values a hand-edited settings file may hold: the run neither crashes nor hangs and follows its
// rules for them as they stand.
#include <gtest/gtest.h>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

constexpr std::uint8_t kStill = 0x40;

struct HandEdited {
  const char* name;
  std::function<void(DetectorSettings&)> edit;
  std::uint8_t movedValue;  // the picture after START
  int ticks;
  std::int16_t tested;
  std::int16_t detected;
};

class HandEditedSettingsTest : public AppFixture, public ::testing::WithParamInterface<HandEdited> {};

TEST_P(HandEditedSettingsTest, RunFollowsTheStoredValues) {
  const HandEdited& c = GetParam();
  devices.Install(0).size = {10, 10};
  devices.Driver(0).pixelValue = kStill;
  detectorSettings.takePicture = 1;  // an action that neither waits nor needs a file
  c.edit(detectorSettings);
  SaveSettingsFile();
  detectorSettings = DetectorSettings{};

  OpenMainWindow();
  ASSERT_TRUE(Tick());
  CreateAreaMaskOfSize(10, 10);
  for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;
  SaveAreaMask();
  mainWindow_->SendCommand(1040);
  ASSERT_TRUE(detectionRun.active);
  devices.Driver(0).pixelValue = c.movedValue;
  Ticks(c.ticks);
  EXPECT_EQ(detectionRun.testedCount, c.tested);
  EXPECT_EQ(detectionRun.detectedCount, c.detected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HandEditedSettingsTest,
    ::testing::Values(
        // A negative interval is always reached: EVERY tests on every tick.
        HandEdited{"NegativeInterval", [](DetectorSettings& s) { s.testIntervalSeconds = -5; }, kStill, 7, 7, 0},
        HandEdited{"ZeroInterval", [](DetectorSettings& s) { s.testIntervalSeconds = 0; }, kStill, 4, 4, 0},
        // A threshold of 0: any change at all is a detection, no change is none.
        HandEdited{"ZeroThresholdStill", [](DetectorSettings& s) { s.areaChangePercent = 0;
                                                                  s.testIntervalSeconds = 1; }, kStill, 20, 2, 0},
        HandEdited{"ZeroThresholdMoved", [](DetectorSettings& s) { s.areaChangePercent = 0;
                                                                  s.testIntervalSeconds = 1; }, 0xC0, 20, 2, 2},
        // A negative threshold: even an unchanged picture is above it.
        HandEdited{"NegativeThreshold", [](DetectorSettings& s) { s.areaChangePercent = -5;
                                                                 s.testIntervalSeconds = 1; }, kStill, 30, 3, 3},
        // A colour difference of 300 counts by its low byte, 44: a change of 40 is no change.
        HandEdited{"ColourDifference300Below", [](DetectorSettings& s) { s.colorDiffThreshold = 300;
                                                                        s.areaChangePercent = 1;
                                                                        s.testIntervalSeconds = 1; },
                   kStill + 40, 10, 1, 0},
        HandEdited{"ColourDifference300Above", [](DetectorSettings& s) { s.colorDiffThreshold = 300;
                                                                        s.areaChangePercent = 1;
                                                                        s.testIntervalSeconds = 1; },
                   kStill + 50, 10, 1, 1},
        // No test mode at all: no test is ever made.
        HandEdited{"NoTestMode", [](DetectorSettings& s) { s.testEvery = 0; }, 0xC0, 400, 0, 0}),
    [](const ::testing::TestParamInfo<HandEdited>& info) { return std::string(info.param.name); });

class RecordingLengthTest : public AppFixture {};

TEST_F(RecordingLengthTest, NegativeLengthEndsTheRecordingOnTheNextTick) {
  devices.Install(0).size = {10, 10};
  detectorSettings.aviLengthSeconds = -3;
  detectorSettings.takePicture = 1;
  SaveSettingsFile();
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  CreateAreaMaskOfSize(10, 10);
  areaMask.cells[0] = 1;
  SaveAreaMask();
  mainWindow_->SendCommand(1040);
  detectionRun.recording = true;
  videoCapture.SetRecording(true);
  devices.ClearMessages();
  ASSERT_TRUE(Tick());
  EXPECT_FALSE(detectionRun.recording);
  EXPECT_EQ(devices.MessagesOf(WM_CAP_STOP).size(), 1u);
}

}  // namespace
