// Each detector option against the virtual camera's own light switch, dusk and specks, end to
// end through the program: the main window is ticked in real time with the option on, and each
// test's frames are also compared plainly, which is what the run would have found without it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "area/AreaMask.h"
#include "detect/DetectionRun.h"
#include "detect/FrameComparison.h"
#include "fixtures/BallFrame.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr float kThreshold = 2.0f;

struct TestRecord {
  FrameLook frame;
  float difference;  // with the option, as the run found it
  float plain;       // the same frames without any option
  bool detection;
};

template <const char* kScene>
class CameraStoryTest : public testing_support::VirtualCameraFixture {
 protected:
  CameraStoryTest() : VirtualCameraFixture(kScene) {}

  // START against the start picture once the camera delivers, then every test for `length`.
  std::vector<TestRecord> Run(const DetectorOptions& options, std::chrono::milliseconds length) {
    OpenMainWindow();
    EXPECT_TRUE(Tick());
    detectorOptions = options;  // after the first tick, which loads the options file
    EXPECT_TRUE(desktop.messages.empty());
    std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
    SaveAreaMask();
    detectorSettings.oftenAsPossible = 1;
    detectorSettings.testEvery = 0;
    detectorSettings.areaChangePercent = static_cast<std::int16_t>(kThreshold);
    detectorSettings.createProtocol = 1;
    const bool started = WaitForReference();
    EXPECT_TRUE(started) << "no reference frame";
    std::vector<TestRecord> tests;
    for (const auto end = Clock::now() + length; started && Clock::now() < end;) {
      const std::int16_t tested = detectionRun.testedCount;
      const std::int16_t detected = detectionRun.detectedCount;
      Tick();
      if (detectionRun.testedCount != tested) {
        tests.push_back({LookAtFrameFile("AKT.BMP"), detectionRun.lastDifference, CompareFrames(),
                         detectionRun.detectedCount != detected});
      }
      std::this_thread::sleep_for(100ms);
    }
    return tests;
  }

  bool WaitForReference() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      mainWindow_->SendCommand(1040);
      if (detectionRun.active && LookAtFrameFile("START.BMP").ballPercent == 0) return true;
      std::this_thread::sleep_for(50ms);
      Tick();
    }
    return false;
  }
};

std::string Describe(const TestRecord& t) {
  return "ball " + std::to_string(t.frame.ballPercent) + " %, level " + std::to_string(t.frame.meanLevel) +
         ", difference " + std::to_string(t.difference) + " %, plain " + std::to_string(t.plain) + " %";
}

constexpr char kLight[] = "light";
constexpr char kRamp[] = "ramp";
constexpr char kSpecks[] = "specks";

using LightSwitchTest = CameraStoryTest<kLight>;
using LightRampTest = CameraStoryTest<kRamp>;
using SpecksTest = CameraStoryTest<kSpecks>;

TEST_F(LightSwitchTest, TheSwitchIsNoDetectionAndTheObjectInTheBrightLightIsOne) {
  DetectorOptions options;
  options.ignoreLightChanges = true;
  const std::vector<TestRecord> tests = Run(options, 3800ms);
  ASSERT_FALSE(tests.empty());
  const double darkLevel = LookAtFrameFile("START.BMP").meanLevel;
  int brightWithoutObject = 0, plainDetectionsOfTheLight = 0, objectDetections = 0;
  for (const TestRecord& t : tests) {
    SCOPED_TRACE(Describe(t));
    const bool bright = t.frame.meanLevel > darkLevel * 1.15;
    if (t.frame.ballPercent == 0) {
      EXPECT_FALSE(t.detection);
      EXPECT_LE(t.difference, bright ? 1.0f : 0.1f);
      brightWithoutObject += bright;
      plainDetectionsOfTheLight += bright && t.plain > kThreshold;
    } else {
      objectDetections += t.detection;
    }
  }
  EXPECT_GE(brightWithoutObject, 3) << "the light was never seen on without the object";
  // A test may come before the camera's next frame, and then sees the frame it saw before.
  EXPECT_GE(plainDetectionsOfTheLight, brightWithoutObject * 3 / 4) << "the plain comparison takes the bright tests";
  EXPECT_GE(objectDetections, 1) << "the object in the bright light was missed";
}

TEST_F(LightRampTest, DuskIsNoDetectionAgainstTheStartPicture) {
  DetectorOptions options;
  options.ignoreLightChanges = true;
  const std::vector<TestRecord> tests = Run(options, 4000ms);
  ASSERT_FALSE(tests.empty());
  int plainDetections = 0;
  for (const TestRecord& t : tests) {
    SCOPED_TRACE(Describe(t));
    EXPECT_FALSE(t.detection);
    EXPECT_LE(t.difference, 0.5f);
    plainDetections += t.plain > kThreshold;
  }
  EXPECT_GE(plainDetections, static_cast<int>(tests.size()) / 2) << "the plain comparison takes most of the dusk";
}

TEST_F(SpecksTest, SpecksAreNoDetectionAndTheObjectIsOne) {
  DetectorOptions options;
  options.minimumSpeck = 20;
  const std::vector<TestRecord> tests = Run(options, 2600ms);
  ASSERT_FALSE(tests.empty());
  int specksAlone = 0, plainDetectionsOfSpecks = 0, objectDetections = 0;
  for (const TestRecord& t : tests) {
    SCOPED_TRACE(Describe(t));
    if (t.frame.ballPercent == 0) {
      EXPECT_FALSE(t.detection);
      EXPECT_LE(t.difference, 0.1f);
      ++specksAlone;
      plainDetectionsOfSpecks += t.plain > kThreshold;
    } else {
      objectDetections += t.detection;
    }
  }
  EXPECT_GE(specksAlone, 3);
  EXPECT_GE(plainDetectionsOfSpecks, specksAlone * 3 / 4) << "the plain comparison takes the tests of specks";
  EXPECT_GE(objectDetections, 1) << "the object was missed";
}

}  // namespace
