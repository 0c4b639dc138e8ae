// A real detection run against the virtual camera's room, through which a red ball passes for
// two seconds every ten seconds: the main window is ticked in real time and every test's frame
// is looked at to tell whether the ball was in the picture.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainDialog.h"
#include "area/AreaMask.h"
#include "detect/DetectionRun.h"
#include "fixtures/BallFrame.h"
#include "fixtures/FileBytes.h"
#include "platform/ui/Application.h"
#include "platform/ui/String.h"
#include "platform/ui/TimerSeam.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"
#include "support/ScriptedDesktop.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The share of a frame file's pixels, in percent, that show the ball; -1 for a missing or
// unexpected file.
double BallPercent(const char* name) { return LookAtFrameFile(name).ballPercent; }

struct TestRecord {
  double ballPercent;
  float difference;
  bool detection;
};

using VirtualCameraRunTest = testing_support::VirtualCameraFixture;

TEST_F(VirtualCameraRunTest, DetectsEveryCrossingAndNothingWhileTheRoomIsStill) {
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(desktop.messages.empty()) << "no camera: " << desktop.messages[0].text;
  const Clock::time_point connected = Clock::now();
  ASSERT_GT(areaMask.CellCount(), 0);
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
  SaveAreaMask();
  detectorSettings.oftenAsPossible = 1;
  detectorSettings.testEvery = 0;
  detectorSettings.areaChangePercent = 1;  // the whole ball covers about 4 % of the picture
  detectorSettings.createProtocol = 1;

  // The reference must show the room alone: START again until it does (it does at once unless
  // the camera was too slow to deliver a frame within the ball's first second of absence).
  for (int attempt = 0; attempt < 200; ++attempt) {
    mainWindow_->SendCommand(1040);
    if (BallPercent("START.BMP") == 0) break;
    std::this_thread::sleep_for(100ms);
    Tick();
  }
  ASSERT_EQ(BallPercent("START.BMP"), 0) << "no reference frame of the still room";

  // Tick in real time until two crossings have come and gone.
  std::vector<TestRecord> tests;
  int crossings = 0;
  bool crossing = false;
  while (crossings < 2 && Clock::now() - connected < 40s) {
    const std::int16_t tested = detectionRun.testedCount;
    const std::int16_t detected = detectionRun.detectedCount;
    Tick();
    if (detectionRun.testedCount != tested) {
      tests.push_back({BallPercent("AKT.BMP"), detectionRun.lastDifference, detectionRun.detectedCount != detected});
      const bool ballSeen = tests.back().ballPercent > 0;
      if (crossing && !ballSeen) ++crossings;
      crossing = ballSeen;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(crossings, 2) << "the ball did not pass twice";

  // Split the tests into stretches of the still room and of the passing ball.
  std::vector<int> stillStretches{0};
  std::vector<int> detectionsPerCrossing;
  int detections = 0;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const TestRecord& test = tests[i];
    SCOPED_TRACE("test " + std::to_string(i + 1) + ", ball " + std::to_string(test.ballPercent) + " %, difference " +
                 std::to_string(test.difference));
    ASSERT_GE(test.ballPercent, 0) << "unreadable AKT.BMP";
    detections += test.detection;
    if (test.ballPercent == 0) {
      EXPECT_FALSE(test.detection);
      EXPECT_LT(test.difference, 0.5f);
      EXPECT_GE(test.difference, 0.0f);
      if (i > 0 && tests[i - 1].ballPercent > 0) stillStretches.push_back(0);
      ++stillStretches.back();
    } else {
      if (i == 0 || tests[i - 1].ballPercent == 0) detectionsPerCrossing.push_back(0);
      detectionsPerCrossing.back() += test.detection;
      // Most of the ball in the picture: well above the threshold.
      EXPECT_TRUE(test.ballPercent < 1.5 || test.detection);
    }
  }
  ASSERT_EQ(detectionsPerCrossing.size(), 2u);
  ASSERT_EQ(stillStretches.size(), 3u);
  for (int count : detectionsPerCrossing) EXPECT_GE(count, 1);
  // Still room before the first crossing, the eight seconds between the crossings, after the second.
  EXPECT_GE(stillStretches[0], 1);
  EXPECT_GE(stillStretches[1], 20);
  EXPECT_GE(stillStretches[2], 1);
  EXPECT_EQ(mainWindow_->GetDlgItem(1064)->GetWindowText(), FormatString("DETECTED: %3d", detections));
  EXPECT_EQ(mainWindow_->GetDlgItem(1065)->GetWindowText(), FormatString("TESTED: %3d", static_cast<int>(tests.size())));
}

}  // namespace
