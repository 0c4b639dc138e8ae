// The detection run driven tick by tick through the main window against the fake driver:
// START and its refusals, the test modes and their pace, the threshold, failed comparisons,
// the reference that follows the previous picture, the wrapping counter, the recording
// countdown, the alarm sound, and the controls that START and STOP switch.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "fixtures/BmpFile.h"
#include "platform/capture/CaptureRecords.h"
#include "platform/files/FileOperations.h"
#include "platform/files/ProgramStart.h"
#include "platform/sound/PlaySound.h"
#include "fixtures/WavFixture.h"
#include "fixtures/WaitFor.h"
#include "platform/ui/String.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::AppFixture;

// The fake camera's picture: 10,000 pixels, so that every pixel is a hundredth of a percent.
constexpr int kWidth = 100;
constexpr int kHeight = 100;
constexpr int kPixels = kWidth * kHeight;
constexpr int kPixelArrayOffset = 54;  // BITMAPFILEHEADER and BITMAPINFOHEADER
// Two pictures whose every byte differs by far more than the colour threshold of 10.
constexpr std::uint8_t kStill = 0x40;
constexpr std::uint8_t kMoved = 0xC0;
constexpr const char* kCannotStart = "Can't start motion detection !";
constexpr const char* kNoFolderProtocol = "no/such/folder/PROT.TXT";
constexpr const char* kIdleStatistics = "DIFFERENCE: 0.00 % | DETECTED:   0 | TESTED:   0";

// A 24-bit bottom-up frame of the fake's size whose first `moved` pixels, row by row from the
// top, hold kMoved and all others kStill.
Bytes FrameFile(int moved) {
  std::vector<std::uint32_t> values(kPixels, kStill * 0x010101u);
  std::fill_n(values.begin(), moved, kMoved * 0x010101u);
  fixtures::BmpFile file;
  file.width = kWidth;
  file.height = kHeight;
  file.pixels = fixtures::PackRows(kWidth, kHeight, 24, values);
  file.pixelOffset = file.TruePixelOffset();
  return file.ByteVector();
}

// The value every pixel byte of a frame file holds; -1 for no file, anything else is a failure.
int PictureIn(const char* name) {
  if (!files::Exists(name)) return -1;
  const Bytes file = ReadFileBytes(name);
  if (file.size() != kPixelArrayOffset + 3u * kPixels) return -2;
  const std::uint8_t value = file[kPixelArrayOffset];
  const bool uniform = std::all_of(file.begin() + kPixelArrayOffset, file.end(), [value](auto b) { return b == value; });
  return uniform ? value : -3;
}

void SetName(char (&buffer)[kNameBufferSize], const char* name) { std::snprintf(buffer, sizeof buffer, "%s", name); }

// "MASK.BIN" with its first `count` cells selected.
void SaveMaskSelecting(int count) {
  CreateAreaMaskOfSize(kWidth, kHeight);
  std::fill_n(areaMask.cells.get(), count, BYTE{1});
  SaveAreaMask();
}

class DetectionRunTest : public AppFixture {
 protected:
  DetectionRunTest() {
    testing_support::FakeDriverScript& driver = devices.Install(0);
    driver.size = {kWidth, kHeight};
    driver.pixelValue = kStill;
  }

  // The main window after its first tick, every pixel selected in "MASK.BIN", the protocol
  // file as the one action (nothing the tests look at) and the message list cleared.
  void Open() {
    OpenMainWindow();
    ASSERT_TRUE(Tick());
    SaveMaskSelecting(kPixels);
    detectorSettings.createProtocol = 1;
    devices.ClearMessages();
  }

  static void UseMode(BYTE oftenAsPossible, BYTE testEvery, BYTE untilFirstDetection, std::int16_t seconds = 1) {
    detectorSettings.oftenAsPossible = oftenAsPossible;
    detectorSettings.testEvery = testEvery;
    detectorSettings.untilFirstDetection = untilFirstDetection;
    detectorSettings.testIntervalSeconds = seconds;
  }

  void Start() { mainWindow_->SendCommand(1040); }
  void Stop() { mainWindow_->SendCommand(1041); }
  void Show(std::uint8_t value) { devices.Driver(0).pixelValue = value; }
  std::size_t Count(UINT message) const { return devices.MessagesOf(message).size(); }
  std::size_t FrameSaves() const { return Count(WM_CAP_FILE_SAVEDIB); }
  std::string Statistics() const { return Text(1058) + " | " + Text(1064) + " | " + Text(1065); }

  // Ticks `count` times, calling `beforeTick` with the tick's number (from 1) first; returns
  // the numbers of the ticks that made a test.
  std::vector<int> TicksWithTests(int count, const std::function<void(int)>& beforeTick = {}) {
    std::vector<int> tests;
    for (int tick = 1; tick <= count; ++tick) {
      if (beforeTick) beforeTick(tick);
      const std::int16_t before = detectionRun.testedCount;
      Tick();
      if (detectionRun.testedCount != before) tests.push_back(tick);
    }
    return tests;
  }
  std::vector<int> TicksWithTestsMovingFrom(int count, int moveFromTick) {
    return TicksWithTests(count, [&](int tick) {
      if (tick == moveFromTick) Show(kMoved);
    });
  }
};

template <typename Case>
class DetectionRunCases : public DetectionRunTest, public testing::WithParamInterface<Case> {};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// ---------------------------------------------------------------------------------------------
// The pace of the test modes.

struct Schedule {
  const char* name;
  BYTE oftenAsPossible, testEvery, untilFirstDetection;
  std::int16_t intervalSeconds;
  int ticks;
  int moveFromTick;  // from this tick on the picture differs from the reference; 0: never
  std::vector<int> testTicks;
  int detections;
};
void PrintTo(const Schedule& s, std::ostream* out) { *out << s.name; }

const Schedule kSchedules[] = {
    {"EveryOneSecond", 0, 1, 0, 1, 35, 0, {10, 20, 30}, 0},
    {"EveryOneSecondDetectingWithoutPause", 0, 1, 0, 1, 35, 5, {10, 20, 30}, 3},
    {"EveryThirtySecondsTheDefault", 0, 1, 0, 30, 600, 0, {300, 600}, 0},
    {"UntilTheFirstDetectionFiveSeconds", 0, 0, 1, 5, 160, 0, {50, 100, 150}, 0},
    {"OftenAsPossible", 1, 0, 0, 30, 5, 0, {1, 2, 3, 4, 5}, 0},
    // After each detection nine ticks make no test and the tenth does.
    {"OftenAsPossiblePausingAfterDetections", 1, 0, 0, 30, 25, 3, {1, 2, 3, 13, 23}, 3},
    {"NoTestMode", 0, 0, 0, 1, 50, 5, {}, 0},
};

using ScheduleTest = DetectionRunCases<Schedule>;

TEST_P(ScheduleTest, TestsOnTheTicksOfItsMode) {
  const Schedule& mode = GetParam();
  Open();
  UseMode(mode.oftenAsPossible, mode.testEvery, mode.untilFirstDetection, mode.intervalSeconds);
  Start();

  EXPECT_EQ(TicksWithTestsMovingFrom(mode.ticks, mode.moveFromTick), mode.testTicks);
  const int tests = static_cast<int>(mode.testTicks.size());
  EXPECT_EQ(FrameSaves(), 1u + mode.testTicks.size()) << "START.BMP, then one AKT.BMP per test";
  EXPECT_EQ(detectionRun.detectedCount, mode.detections);
  EXPECT_EQ(Text(1064), FormatString("DETECTED: %3d", mode.detections));
  EXPECT_EQ(Text(1065), FormatString("TESTED: %3d", tests));
}

INSTANTIATE_TEST_SUITE_P(Modes, ScheduleTest, testing::ValuesIn(kSchedules), CaseName<Schedule>);

TEST_F(DetectionRunTest, CooldownLeftByTheLastRunDelaysTheNextRunsFirstTest) {
  Open();
  UseMode(1, 0, 0);
  Start();
  EXPECT_EQ(TicksWithTestsMovingFrom(5, 3), (std::vector<int>{1, 2, 3}));  // detection on tick 3
  Stop();
  Show(kStill);
  Start();
  // Eight of the ten ticks were left.
  EXPECT_EQ(TicksWithTests(12), (std::vector<int>{8, 9, 10, 11, 12}));
}

TEST_F(DetectionRunTest, FirstDetectionEndsARunUntilTheFirstDetection) {
  Open();
  UseMode(0, 0, 1, 5);
  Start();

  EXPECT_EQ(TicksWithTestsMovingFrom(100, 60), (std::vector<int>{50, 100}));
  EXPECT_FALSE(detectionRun.active);
  EXPECT_EQ(Statistics(), kIdleStatistics);
  EXPECT_TRUE(Enabled(1040));
  EXPECT_FALSE(Enabled(1041));
  Ticks(100);
  EXPECT_EQ(FrameSaves(), 3u);
}

TEST_F(DetectionRunTest, UntilTheFirstDetectionMakesNoTestOnceSomethingWasDetected) {
  Open();
  UseMode(0, 1, 0);
  Start();
  EXPECT_EQ(TicksWithTestsMovingFrom(10, 1), std::vector<int>{10});
  ASSERT_EQ(detectionRun.detectedCount, 1);
  // Every tick reads the settings afresh.
  UseMode(0, 0, 1);
  EXPECT_EQ(TicksWithTests(30), std::vector<int>{});
  EXPECT_TRUE(detectionRun.active);
}

TEST_F(DetectionRunTest, TestedCountWrapsAfter32767Tests) {
  // A picture of 8 x 8 pixels keeps 32,768 comparisons quick.
  devices.Driver(0).size = {8, 8};
  Open();
  CreateAreaMaskOfSize(8, 8);
  std::fill_n(areaMask.cells.get(), 64, BYTE{1});
  SaveAreaMask();
  UseMode(1, 0, 0);
  Start();
  Ticks(32767);
  EXPECT_EQ(Text(1065), "TESTED: 32767");
  Tick();
  EXPECT_EQ(Statistics(), "DIFFERENCE: 0.00 % | DETECTED:   0 | TESTED: -32768");
}

// ---------------------------------------------------------------------------------------------
// What a test finds.

struct Threshold {
  const char* name;
  int movedPixels;  // of the 10,000 selected
  const char* difference;
  int detections;
};
void PrintTo(const Threshold& t, std::ostream* out) { *out << t.name; }

// The threshold is 60 %.
const Threshold kThresholds[] = {
    {"EqualIsNoDetection", 6000, "DIFFERENCE: 60.00 %", 0},
    {"JustAboveIsADetection", 6001, "DIFFERENCE: 60.01 %", 1},
};

using ThresholdTest = DetectionRunCases<Threshold>;

TEST_P(ThresholdTest, DetectsADifferenceAboveTheAreaChangePercent) {
  const Threshold& row = GetParam();
  Open();
  UseMode(1, 0, 0);
  detectorSettings.areaChangePercent = 60;
  Start();
  WriteFileBytes("START.BMP", FrameFile(row.movedPixels));
  Tick();

  EXPECT_EQ(Text(1058), row.difference);
  EXPECT_EQ(detectionRun.detectedCount, row.detections);
  EXPECT_EQ(Text(1064), FormatString("DETECTED: %3d", row.detections));
}

INSTANTIATE_TEST_SUITE_P(Percentages, ThresholdTest, testing::ValuesIn(kThresholds), CaseName<Threshold>);

struct LostFrame {
  const char* name;
  std::function<void(testing_support::FakeDriverScript&)> lose;
};
void PrintTo(const LostFrame& f, std::ostream* out) { *out << f.name; }

const LostFrame kLostFrames[] = {
    {"FailedSnapshot", [](testing_support::FakeDriverScript& driver) { driver.savesFrames = false; }},
    {"MissingReference", [](testing_support::FakeDriverScript&) { std::filesystem::remove("START.BMP"); }},
};

using FailedComparisonTest = DetectionRunCases<LostFrame>;

TEST_P(FailedComparisonTest, CountsAsATestShownAsMinusOneAndIsNoDetection) {
  Open();
  UseMode(1, 0, 0);
  detectorSettings.areaChangePercent = -1;  // even the lowest threshold is not crossed
  Start();
  std::filesystem::copy_file("START.BMP", "AKT.BMP");  // a stale frame the test must not use
  GetParam().lose(devices.Driver(0));
  Ticks(2);

  EXPECT_EQ(Statistics(), "DIFFERENCE: -1.00 % | DETECTED:   0 | TESTED:   2");
  EXPECT_FLOAT_EQ(detectionRun.lastDifference, -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Frames, FailedComparisonTest, testing::ValuesIn(kLostFrames), CaseName<LostFrame>);

// ---------------------------------------------------------------------------------------------
// The reference frame.

struct Reference {
  const char* name;
  BYTE checkAgainstPrevious;
  // After each of three tests, the second and third seeing the moved picture.
  std::vector<std::string> differences;
  std::vector<int> referencePictures;  // in "START.BMP"
  std::vector<int> currentPictures;    // in "AKT.BMP", -1 for none
};
void PrintTo(const Reference& r, std::ostream* out) { *out << r.name; }

const Reference kReferences[] = {
    {"PreviousPicture", 1, {"DIFFERENCE: 0.00 %", "DIFFERENCE: 100.00 %", "DIFFERENCE: 0.00 %"},
     {kStill, kMoved, kMoved}, {-1, -1, -1}},
    {"StartPicture", 0, {"DIFFERENCE: 0.00 %", "DIFFERENCE: 100.00 %", "DIFFERENCE: 100.00 %"},
     {kStill, kStill, kStill}, {kStill, kMoved, kMoved}},
};

using ReferenceTest = DetectionRunCases<Reference>;

TEST_P(ReferenceTest, ComparesWithTheChosenReference) {
  const Reference& row = GetParam();
  Open();
  UseMode(0, 1, 0);
  detectorSettings.checkAgainstPrevious = row.checkAgainstPrevious;
  Start();
  for (std::size_t test = 0; test < 3; ++test) {
    SCOPED_TRACE("test " + std::to_string(test + 1));
    if (test == 1) Show(kMoved);
    Ticks(10);
    EXPECT_EQ(Text(1058), row.differences[test]);
    EXPECT_EQ(PictureIn("START.BMP"), row.referencePictures[test]);
    EXPECT_EQ(PictureIn("AKT.BMP"), row.currentPictures[test]);
    // The run knows the reference on disk, so that the next test need not read it back.
    ASSERT_TRUE(detectionRun.referenceFile);
    EXPECT_TRUE(detectionRun.referenceFile->IsStillAt("START.BMP"));
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, ReferenceTest, testing::ValuesIn(kReferences), CaseName<Reference>);

TEST_F(DetectionRunTest, MissingReferenceStaysMissingWhenFollowingThePreviousPicture) {
  Open();
  UseMode(1, 0, 0);
  detectorSettings.checkAgainstPrevious = 1;
  Start();
  std::filesystem::remove("START.BMP");
  for (int tick = 1; tick <= 2; ++tick) {
    Tick();
    EXPECT_EQ(Text(1058), "DIFFERENCE: -1.00 %") << tick;
    EXPECT_FALSE(files::Exists("START.BMP")) << tick;
    EXPECT_EQ(PictureIn("AKT.BMP"), kStill) << tick;
  }
}

// ---------------------------------------------------------------------------------------------
// START.

struct Refusal {
  const char* name;
  int cellsInMaskFile;
  const char* protocol;  // the one action chosen; nullptr: none
  const char* message;
};
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

const Refusal kRefusals[] = {
    {"EmptyAreaAndNoAction", 0, nullptr, "Select an area for testing !"},
    {"EmptyAreaWithAProtocolFile", 0, "PROT.TXT", "Select an area for testing !"},
    {"EmptyAreaWithAnUncreatableProtocolFile", 0, kNoFolderProtocol, "Select an area for testing !"},
    {"NoAction", 1, nullptr, "Not all needed choices are made !"},
    {"UncreatableProtocolFile", 1, kNoFolderProtocol, "Can't create protocol file !"},
};

using RefusalTest = DetectionRunCases<Refusal>;

TEST_P(RefusalTest, RefusedStartTellsWhyAndLeavesTheRunIdle) {
  const Refusal& row = GetParam();
  Open();
  UseMode(1, 0, 0);
  SaveMaskSelecting(row.cellsInMaskFile);
  std::fill_n(areaMask.cells.get(), kPixels, BYTE{1});  // START must read the file
  detectorSettings.createProtocol = row.protocol ? 1 : 0;
  std::string protocolBefore;
  if (row.protocol) {
    SetName(detectorSettings.protocolFileName, row.protocol);
    WriteFileBytes(row.protocol, Bytes{'o', 'l', 'd'});
    protocolBefore = ReadFileText(row.protocol);
  }
  Start();

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, row.message);
  EXPECT_EQ(desktop.messages[0].caption, kCannotStart);
  EXPECT_EQ(desktop.messages[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(desktop.messages[0].owner, mainWindow_.get());
  if (row.protocol) {
    EXPECT_EQ(ReadFileText(row.protocol), protocolBefore);
  }
  EXPECT_FALSE(detectionRun.active);
  EXPECT_TRUE(Enabled(1040));
  EXPECT_FALSE(Enabled(1041));
  Ticks(3);
  EXPECT_FALSE(files::Exists("START.BMP"));
  EXPECT_EQ(FrameSaves(), 0u);
  EXPECT_EQ(Statistics(), kIdleStatistics);
}

INSTANTIATE_TEST_SUITE_P(Checks, RefusalTest, testing::ValuesIn(kRefusals), CaseName<Refusal>);

// The stored mask of another camera: the first tick keeps it as it is, START cannot test it.
TEST_F(DetectionRunTest, MaskOfAnotherSizeThanTheVideoIsNoAreaForTesting) {
  CreateAreaMaskOfSize(kWidth + 1, kHeight);
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
  SaveAreaMask();
  const Bytes stored = ReadFileBytes("MASK.BIN");
  areaMask = AreaMask{};
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  EXPECT_EQ(areaMask.width, kWidth + 1);
  EXPECT_EQ(CountSelectedCells(), (kWidth + 1) * kHeight);
  detectorSettings.createProtocol = 1;
  devices.ClearMessages();
  Start();

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Select an area for testing !");
  EXPECT_EQ(desktop.messages[0].caption, kCannotStart);
  EXPECT_FALSE(detectionRun.active);
  EXPECT_FALSE(Enabled(1041));
  EXPECT_EQ(FrameSaves(), 0u);
  EXPECT_EQ(ReadFileBytes("MASK.BIN"), stored);

  SaveMaskSelecting(1);  // painted again at the video's size
  Start();
  EXPECT_TRUE(detectionRun.active);
  EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(DetectionRunTest, StartLeavesAnEmptyProtocolFile) {
  Open();
  SetName(detectorSettings.protocolFileName, "PROT.TXT");
  const std::optional<Bytes> before[] = {Bytes{'a', ' ', 'l', 'i', 'n', 'e', '\n'}, std::nullopt};
  for (const std::optional<Bytes>& content : before) {
    SCOPED_TRACE(content ? "existing file" : "no file");
    std::filesystem::remove("PROT.TXT");
    if (content) WriteFileBytes("PROT.TXT", *content);
    Start();
    EXPECT_TRUE(detectionRun.active);
    EXPECT_TRUE(files::Exists("PROT.TXT"));
    EXPECT_EQ(ReadFileText("PROT.TXT").size(), 0u);
    EXPECT_EQ(PictureIn("START.BMP"), kStill);
    Stop();
  }
  EXPECT_TRUE(desktop.messages.empty());
}

struct Restart {
  const char* name;
  std::function<void()> spoil;  // what makes the second START fail; nothing: it succeeds
  std::vector<std::string> messages;
  int ticksToNextTest;
  const char* statisticsAtNextTest;
};
void PrintTo(const Restart& r, std::ostream* out) { *out << r.name; }

const Restart kRestarts[] = {
    // The refused START has already loaded the empty mask, which the run then walks.
    {"RefusedForItsArea", [] { SaveMaskSelecting(0); }, {"Select an area for testing !"}, 5,
     "DIFFERENCE: -1.00 % | DETECTED:   0 | TESTED:   2"},
    // The tick count was already reset when the protocol file failed.
    {"RefusedForItsProtocolFile", [] { SetName(detectorSettings.protocolFileName, kNoFolderProtocol); },
     {"Can't create protocol file !"}, 10, "DIFFERENCE: 100.00 % | DETECTED:   1 | TESTED:   2"},
    // New counters and a new reference, the moved picture.
    {"Accepted", [] {}, {}, 10, "DIFFERENCE: 0.00 % | DETECTED:   0 | TESTED:   1"},
};

using RestartTest = DetectionRunCases<Restart>;

TEST_P(RestartTest, StartDuringARun) {
  const Restart& row = GetParam();
  Open();
  UseMode(0, 1, 0);
  Start();
  Ticks(15);
  const std::string statistics = Statistics();
  ASSERT_EQ(statistics, "DIFFERENCE: 0.00 % | DETECTED:   0 | TESTED:   1");
  Show(kMoved);
  row.spoil();
  mainWindow_->SendCommand(1011);  // STOP AVI RECORD enables START again
  Start();

  std::vector<std::string> messages;
  for (const auto& shown : desktop.messages) messages.push_back(shown.text);
  EXPECT_EQ(messages, row.messages);
  EXPECT_TRUE(detectionRun.active);
  EXPECT_EQ(Statistics(), statistics) << "START does not refresh the labels";
  const std::vector<int> tests = TicksWithTests(row.ticksToNextTest);
  EXPECT_EQ(tests, std::vector<int>{row.ticksToNextTest});
  EXPECT_EQ(Statistics(), row.statisticsAtNextTest);
}

INSTANTIATE_TEST_SUITE_P(Causes, RestartTest, testing::ValuesIn(kRestarts), CaseName<Restart>);

// ---------------------------------------------------------------------------------------------
// The recording countdown.

struct Recording {
  const char* name;
  std::int16_t aviLengthSeconds;
  int stopAviRecordAt;  // the tick on which STOP AVI RECORD is pressed; 0: never
  std::vector<int> stopTicks;  // the ticks on which WM_CAP_STOP reached the driver
  int endTick;                 // the countdown's last tick
  float differenceBeforeEnd;
};
void PrintTo(const Recording& r, std::ostream* out) { *out << r.name; }

const Recording kRecordings[] = {
    {"TenSeconds", 10, 0, {100}, 100, 0.0f},
    {"OneSecondLastsTenTicks", 1, 0, {10}, 10, 100.0f},
    // The device stops at once, but the run waits out its countdown.
    {"TenSecondsStoppedByStopAviRecord", 10, 5, {5}, 100, 0.0f},
};

using RecordingTest = DetectionRunCases<Recording>;

TEST_P(RecordingTest, CountdownEndsTheRecordingAndSkipsTheTestsUntilThen) {
  const Recording& row = GetParam();
  Open();
  UseMode(0, 1, 0);
  detectorSettings.aviLengthSeconds = row.aviLengthSeconds;
  Start();
  Show(kMoved);
  Ticks(10);
  const std::string afterDetection = "DIFFERENCE: 100.00 % | DETECTED:   1 | TESTED:   1";
  ASSERT_EQ(Statistics(), afterDetection);
  // As the recording action does at a detection.
  detectionRun.recording = true;
  videoCapture.SetRecording(true);
  const std::size_t savesBefore = FrameSaves();

  std::vector<int> stopTicks;
  const int nextTest = (row.endTick + 9) / 10 * 10;  // the first test made after the countdown
  for (int tick = 1; tick <= nextTest; ++tick) {
    const std::size_t stopsBefore = Count(WM_CAP_STOP);
    if (tick == row.stopAviRecordAt) mainWindow_->SendCommand(1011);
    if (tick == nextTest) {
      // Every scheduled test so far was counted without a frame, a difference or new labels.
      EXPECT_EQ(detectionRun.testedCount, 1 + (nextTest - 10) / 10);
      EXPECT_EQ(detectionRun.lastDifference, row.differenceBeforeEnd);
      EXPECT_EQ(Statistics(), afterDetection);
      EXPECT_EQ(FrameSaves(), savesBefore);
    }
    Tick();
    if (Count(WM_CAP_STOP) != stopsBefore) stopTicks.push_back(tick);
    EXPECT_EQ(detectionRun.recording, tick < row.endTick) << tick;
  }

  EXPECT_EQ(stopTicks, row.stopTicks);
  EXPECT_FALSE(videoCapture.IsRecording());
  EXPECT_EQ(FrameSaves(), savesBefore + 1);
  EXPECT_EQ(Statistics(), FormatString("DIFFERENCE: 100.00 %% | DETECTED:   2 | TESTED: %3d", 1 + nextTest / 10));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordingTest, testing::ValuesIn(kRecordings), CaseName<Recording>);

// ---------------------------------------------------------------------------------------------
// Programs run at detections.

std::vector<std::string> LinesOf(const char* name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Programs that never end, started at every detection: the ninth and later are not started
// while eight still run, and a program that ends makes room for the next.
TEST_F(DetectionRunTest, AtMostEightStartedProgramsRunAtOnce) {
  std::ofstream("sleeper") << "#!/bin/sh\necho $$ >> started\nexec sleep 1000\n";
  std::filesystem::permissions("sleeper", std::filesystem::perms::owner_all);
  Open();
  UseMode(1, 0, 0);
  detectorSettings.executeProgram = 1;
  detectorSettings.executeOnce = 0;
  detectorSettings.executeEachDetection = 1;
  SetName(detectorSettings.programFileName, "./sleeper");
  Start();
  Show(kMoved);
  struct Sleepers {
    ~Sleepers() { KillAll(); }
    static void KillAll() {
      for (const std::string& line : LinesOf("started")) ::kill(static_cast<pid_t>(std::stol(line)), SIGKILL);
    }
  } sleepers;
  // A detection every ten ticks in "OFTEN AS POSSIBLE".
  Ticks(300);
  ASSERT_EQ(detectionRun.detectedCount, 30);
  EXPECT_TRUE(WaitFor([] { return LinesOf("started").size() >= 8u; }));
  std::this_thread::sleep_for(300ms);  // nothing more is to come
  EXPECT_EQ(LinesOf("started").size(), 8u);
  EXPECT_EQ(files::RunningPrograms(), 8);

  const std::vector<std::string> protocol = LinesOf("CAM_PROT.TXT");
  ASSERT_EQ(protocol.size(), 30u);
  for (std::size_t line = 0; line < protocol.size(); ++line) {
    const char* expected = line < 8 ? "  PROGRAM: started" : "  PROGRAM: not started (8 started programs still run)";
    EXPECT_TRUE(protocol[line].ends_with(expected)) << protocol[line];
  }

  sleepers.KillAll();
  EXPECT_TRUE(WaitFor([] { return files::RunningPrograms() == 0; })) << "not reaped";
  Ticks(10);
  EXPECT_TRUE(WaitFor([] { return LinesOf("started").size() == 9u; }));
  EXPECT_TRUE(LinesOf("CAM_PROT.TXT").back().ends_with("  PROGRAM: started"));
  sleepers.KillAll();
  EXPECT_TRUE(WaitFor([] { return files::RunningPrograms() == 0; }));
}

// ---------------------------------------------------------------------------------------------
// The alarm sound, played for real into a file that keeps to the clock.

std::uintmax_t SizeOf(const std::string& name) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(name, missing);
  return missing ? 0 : size;
}

class SoundTest : public DetectionRunTest {
 protected:
  SoundTest() : sound_(Tone(440, 0.4)) {
    WriteFileBytes("alarm.wav", WavFile(sound_));
    const std::string sink = "filesink sync=true buffer-mode=unbuffered location=" + directory.File("played.raw");
    setenv("QUORVANE_AUDIO_SINK", sink.c_str(), 1);
  }
  ~SoundTest() override {
    PlaySoundA(nullptr, nullptr, 0);
    unsetenv("QUORVANE_AUDIO_SINK");
  }

  void OpenWithAlarm(BYTE inLoop) {
    Open();
    detectorSettings.playSound = 1;
    detectorSettings.playInLoop = inLoop;
    SetName(detectorSettings.soundFileName, "alarm.wav");
  }
  std::uintmax_t Played() const { return SizeOf("played.raw"); }

  const Bytes sound_;
};

struct WaitingAlarm {
  const char* name;
  BYTE oftenAsPossible, untilFirstDetection;
  int detectionTick;
  bool activeAfter;
};
void PrintTo(const WaitingAlarm& w, std::ostream* out) { *out << w.name; }

const WaitingAlarm kWaitingAlarms[] = {
    {"OftenAsPossible", 1, 0, 1, true},
    // The sound plays to its end before the run stops.
    {"UntilTheFirstDetection", 0, 1, 10, false},
};

class WaitingAlarmTest : public SoundTest, public testing::WithParamInterface<WaitingAlarm> {};

// The sound played to its end holds the run as a waiting call would, but not the window: the
// tick returns at once, no tick counts while the sound plays, and the run goes on (or ends)
// after the whole sound.
TEST_P(WaitingAlarmTest, TheRunWaitsForTheWholeSoundWhileTheWindowAnswers) {
  const WaitingAlarm& row = GetParam();
  OpenWithAlarm(0);
  UseMode(row.oftenAsPossible, 0, row.untilFirstDetection);
  Start();
  Show(kMoved);
  Ticks(row.detectionTick - 1);
  EXPECT_EQ(Played(), 0u);
  Tick();
  EXPECT_LT(Played(), sound_.size()) << "the tick waited for the sound";
  ASSERT_EQ(detectionRun.detectedCount, 1);

  const std::int16_t tested = detectionRun.testedCount;
  int heldTicks = 0;
  EXPECT_TRUE(WaitFor([&] {
    if (!SoundIsPlaying()) return true;
    Tick();
    ++heldTicks;
    EXPECT_EQ(detectionRun.testedCount, tested);
    EXPECT_EQ(detectionRun.tickCount, 0);
    EXPECT_TRUE(detectionRun.active);
    return false;
  }));
  EXPECT_GT(heldTicks, 0);
  EXPECT_EQ(ReadFileBytes("played.raw"), sound_);
  Tick();
  EXPECT_EQ(detectionRun.active, row.activeAfter);
  EXPECT_EQ(ReadFileBytes("played.raw"), sound_) << "played once";
}

INSTANTIATE_TEST_SUITE_P(Modes, WaitingAlarmTest, testing::ValuesIn(kWaitingAlarms), CaseName<WaitingAlarm>);

// A close request or STOP while a long waited sound plays silences it at once.
class LongWaitedSoundTest : public SoundTest, public testing::WithParamInterface<bool> {
 protected:
  void StartTheSound() {
    WriteFileBytes("long.wav", WavFile(Tone(440, 30)));
    OpenWithAlarm(0);
    SetName(detectorSettings.soundFileName, "long.wav");
    UseMode(1, 0, 0);
    Start();
    Show(kMoved);
    Tick();
    ASSERT_EQ(detectionRun.detectedCount, 1);
    ASSERT_TRUE(WaitFor([&] { return Played() > 0; })) << "the sound does not play";
  }
};

TEST_P(LongWaitedSoundTest, StopOrCloseSilencesIt) {
  const bool close = GetParam();
  StartTheSound();
  if (HasFatalFailure()) return;
  if (close) CloseMainWindow();
  else Stop();
  EXPECT_FALSE(SoundIsPlaying());
  const std::uintmax_t played = Played();
  std::this_thread::sleep_for(300ms);  // nothing more is to come
  EXPECT_EQ(Played(), played) << "still playing";
  EXPECT_LT(played, sound_.size() * 10);
}

INSTANTIATE_TEST_SUITE_P(Requests, LongWaitedSoundTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Close" : "Stop"; });

TEST_F(SoundTest, LoopingAlarmPlaysOnUntilStop) {
  OpenWithAlarm(1);
  UseMode(1, 0, 0);
  Start();
  Show(kMoved);
  Tick();
  EXPECT_EQ(detectionRun.detectedCount, 1);
  // The cooldown's ticks make no test and no new sound call.
  for (int tick = 0; tick < 9; ++tick) {
    std::this_thread::sleep_for(100ms);
    Tick();
  }
  EXPECT_EQ(detectionRun.testedCount, 1);
  EXPECT_TRUE(WaitFor([&] { return Played() > 2 * sound_.size(); }, 5s)) << "the sound did not repeat";

  Stop();
  const std::uintmax_t played = Played();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Played(), played) << "still playing after STOP";
  EXPECT_EQ(Statistics(), kIdleStatistics);
  const Bytes output = ReadFileBytes("played.raw");
  for (std::size_t i = 0; i < output.size(); ++i) {
    ASSERT_EQ(output[i], sound_[i % sound_.size()]) << "byte " << i << " is no repetition of the sound";
  }
}

TEST_F(SoundTest, FirstDetectionSilencesItsLoopingAlarmWhenItEndsTheRun) {
  OpenWithAlarm(1);
  UseMode(0, 0, 1);
  Start();
  Show(kMoved);
  Ticks(10);
  ASSERT_FALSE(detectionRun.active);
  const std::uintmax_t played = Played();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Played(), played) << "still playing after the run ended";
}

// ---------------------------------------------------------------------------------------------
// The controls.

struct DriverDialogs {
  const char* name;
  BOOL source, format, display;
};
void PrintTo(const DriverDialogs& d, std::ostream* out) { *out << d.name; }

const DriverDialogs kDriverDialogs[] = {
    {"SourceAndDisplay", TRUE, FALSE, TRUE},
    {"FormatOnly", FALSE, TRUE, FALSE},
};

using ControlsTest = DetectionRunCases<DriverDialogs>;

TEST_P(ControlsTest, StartAndStopSwitchTheirControls) {
  const DriverDialogs& dialogs = GetParam();
  CAPDRIVERCAPS& caps = devices.Driver(0).caps;
  caps.fHasDlgVideoSource = dialogs.source;
  caps.fHasDlgVideoFormat = dialogs.format;
  caps.fHasDlgVideoDisplay = dialogs.display;
  Open();
  UseMode(1, 0, 0);
  // START and STOP leave these alone: each is put into the state opposite to its idle one.
  const int untouched[] = {1, 1000, 1001, 1006, 1007, 1011};
  std::vector<bool> states;
  for (int control : untouched) {
    const bool enabled = !Enabled(control);
    mainWindow_->GetDlgItem(control)->EnableWindow(enabled);
    states.push_back(enabled);
  }
  const auto expectUntouched = [&] {
    for (std::size_t i = 0; i < std::size(untouched); ++i) EXPECT_EQ(Enabled(untouched[i]) != 0, states[i]) << untouched[i];
  };

  Start();
  EXPECT_TRUE(Enabled(1041));
  for (int control : {1040, 1063, 1042, 1002, 1003, 1004, 1005, 1008, 1010, 1013, 1059, 1014, 1015, 1056})
    EXPECT_FALSE(Enabled(control)) << control;
  expectUntouched();

  Show(kMoved);
  Ticks(3);
  ASSERT_EQ(Statistics(), "DIFFERENCE: 100.00 % | DETECTED:   1 | TESTED:   1");
  detectionRun.recording = true;
  videoCapture.SetRecording(true);
  Stop();
  EXPECT_FALSE(detectionRun.active);
  EXPECT_EQ(Count(WM_CAP_STOP), 1u) << "STOP ends the recording";
  EXPECT_FALSE(videoCapture.IsRecording());
  EXPECT_EQ(Statistics(), kIdleStatistics);
  EXPECT_EQ(detectionRun.lastDifference, 0.0f);
  EXPECT_TRUE(Enabled(1040));
  EXPECT_FALSE(Enabled(1041));
  for (int control : {1010, 1063, 1042, 1008, 1013, 1059, 1014, 1015, 1056, 1005}) EXPECT_TRUE(Enabled(control)) << control;
  EXPECT_EQ(Enabled(1002), dialogs.source);
  EXPECT_EQ(Enabled(1003), dialogs.format);
  EXPECT_EQ(Enabled(1004), dialogs.display);
  expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ControlsTest, testing::ValuesIn(kDriverDialogs), CaseName<DriverDialogs>);

}  // namespace
