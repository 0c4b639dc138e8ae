// The detection run's steps without a window, against the virtual camera's still scene: what
// each tick reports, and that the run's own state, not the alarm actions, takes a recording
// in. The threshold decides whether a test detects: -1 always, 100 never.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"
#include "platform/files/FileOperations.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int16_t kAlways = -1;
constexpr std::int16_t kNever = 100;

// What a tick reported, as one letter each: Tested, Compared, Detected, Recording started,
// the run Ends; '-' for what it did not.
std::string Letters(const detection::TickOutcome& o) {
  return std::string{o.tested ? 'T' : '-', o.compared ? 'C' : '-', o.detected ? 'D' : '-',
                     o.recordingStarted ? 'R' : '-', o.endsRun ? 'E' : '-'};
}

class DetectionStepTest : public testing::Test {
 protected:
  DetectionStepTest() {
    setenv("QUORVANE_VIRTUAL_CAMERA", "still", 1);
    testing_support::ResetProgramState();
  }
  ~DetectionStepTest() override {
    testing_support::ResetProgramState();
    unsetenv("QUORVANE_VIRTUAL_CAMERA");
  }
  void SetUp() override {
    ASSERT_TRUE(videoCapture.StartUp());
    const bool framed = WaitFor([] { return static_cast<bool>(videoCapture.SaveFrame("first.bmp")); }, 5s, 20ms);
    ASSERT_TRUE(framed) << "no picture from the virtual camera";
    CreateAreaMask();
    std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
    SaveAreaMask();
    videoCapture.SetAudioCapture(false);
    settings_.oftenAsPossible = 1;
    settings_.testEvery = 0;
    settings_.createProtocol = 1;
    settings_.areaChangePercent = kNever;
  }

  // Ticks `count` times; from tick `detectFrom` (from 1) on, every test detects.
  std::vector<std::string> Ticks(int count, int detectFrom) {
    std::vector<std::string> letters;
    for (int tick = 1; tick <= count; ++tick) {
      if (tick == detectFrom) settings_.areaChangePercent = kAlways;
      letters.push_back(Letters(detection::TickRun(run_, settings_)));
    }
    return letters;
  }

  TemporaryWorkingDirectory directory_;
  DetectionRun run_;
  DetectorSettings settings_;
};

TEST_F(DetectionStepTest, IdleRunReportsNothing) {
  EXPECT_EQ(Ticks(3, 1), (std::vector<std::string>(3, "-----")));
  EXPECT_EQ(run_.tickCount, 0);
}

TEST_F(DetectionStepTest, TicksReportTestsComparisonsAndDetections) {
  ASSERT_EQ(detection::StartRun(run_, settings_), nullptr);
  EXPECT_TRUE(run_.active);
  // The detection on tick 2 gives the cooldown of ten ticks.
  const std::vector<std::string> expected = {"TC---", "TCD--", "-----", "-----", "-----", "-----",
                                             "-----", "-----", "-----", "-----", "-----", "TCD--"};
  EXPECT_EQ(Ticks(12, 2), expected);
  EXPECT_EQ(run_.testedCount, 3);
  EXPECT_EQ(run_.detectedCount, 2);
  const detection::Statistics shown = detection::StatisticsOf(run_);
  EXPECT_EQ(shown.difference, "DIFFERENCE: 0.00 %");
  EXPECT_EQ(shown.detections, "DETECTED:   2");
  EXPECT_EQ(shown.tests, "TESTED:   3");
}

TEST_F(DetectionStepTest, RecordingOfADetectionIsTheRunsAndSkipsTheTestsUntilItsEnd) {
  settings_.recordAvi = 1;
  settings_.aviLengthSeconds = 3;  // 3 × 10 ticks
  ASSERT_EQ(detection::StartRun(run_, settings_), nullptr);
  const std::vector<std::string> letters = Ticks(41, 1);
  EXPECT_EQ(letters[0], "TCDR-");
  // From the cooldown's end on, every tick is a test without a frame until the countdown ends:
  // 30 ticks, then up to 10 more while the recording has not reached its length, which at
  // this pace it has not; "ONLY ONE AVI" starts no second recording.
  EXPECT_EQ(std::vector<std::string>(letters.begin() + 10, letters.end() - 1), std::vector<std::string>(30, "T----"));
  EXPECT_EQ(letters.back(), "TCD--");
  EXPECT_EQ(run_.recordingTicks, 0);
  EXPECT_FALSE(run_.recording);
  EXPECT_FALSE(videoCapture.IsRecording());
}

TEST_F(DetectionStepTest, FirstDetectionOfUntilTheFirstDetectionAsksTheWindowToStop) {
  settings_.oftenAsPossible = 0;
  settings_.untilFirstDetection = 1;
  settings_.testIntervalSeconds = 1;
  settings_.recordAvi = 1;
  ASSERT_EQ(detection::StartRun(run_, settings_), nullptr);
  const std::vector<std::string> letters = Ticks(10, 1);
  EXPECT_EQ(letters.back(), "TCDRE");
  // The recording runs on to its own limit; the stop must not end it.
  EXPECT_FALSE(run_.recording);
  EXPECT_TRUE(videoCapture.IsRecording());
  EXPECT_TRUE(run_.active) << "stopping is the window's";
  detection::StopRun(run_);
  EXPECT_FALSE(run_.active);
  EXPECT_TRUE(videoCapture.IsRecording());
  EXPECT_EQ(detection::StatisticsOf(run_).tests, "TESTED:   0");
}

// A working folder that turns read-only: the old AKT.BMP is never compared as if it were new;
// the tests show -1.00 with one line for the run, and compare again once the folder can be written.
TEST_F(DetectionStepTest, AFailedSnapshotShowsMinusOneWithOneLineAndTheNextWrittenOneIsCompared) {
  SmallDisk disk(8u << 20);
  ASSERT_TRUE(disk.Ready());
  std::filesystem::current_path(disk.Path());
  SaveAreaMask();
  settings_.createProtocol = 0;
  settings_.takePicture = 1;
  ASSERT_EQ(detection::StartRun(run_, settings_), nullptr);
  EXPECT_EQ(Ticks(1, 0), std::vector<std::string>{"TC---"});
  EXPECT_EQ(run_.lastDifference, 0.0f);

  ASSERT_TRUE(disk.SetReadOnly(true));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Ticks(3, 0), std::vector<std::string>(3, "TC---"));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run_.lastDifference, -1.0f);
  EXPECT_EQ(detection::StatisticsOf(run_).difference, "DIFFERENCE: -1.00 %");
  EXPECT_EQ(run_.testedCount, 4);
  EXPECT_EQ(told, "quorvane: AKT.BMP cannot be written (the folder cannot be written): the tests show -1.00 until it can\n");

  ASSERT_TRUE(disk.SetReadOnly(false));
  EXPECT_EQ(Ticks(1, 0), std::vector<std::string>{"TC---"});
  EXPECT_EQ(run_.lastDifference, 0.0f);
  std::filesystem::current_path(directory_.Path());
}

}  // namespace
