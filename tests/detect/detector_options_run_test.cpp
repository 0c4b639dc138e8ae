// The detector options in the run, tick by tick against the fake driver's uniform frames:
// minimum_tests, the protocol's LIGHT line, the change overlay that show_changes draws, and
// the seconds kept before recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "area/AreaMask.h"
#include "detect/DetectionRun.h"
#include "platform/capture/CaptureRecords.h"
#include "platform/capture/CaptureService.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

constexpr int kSize = 40;
constexpr std::uint8_t kStill = 0x40;
constexpr std::uint8_t kBrighter = 0x53;  // the same scene 30 % brighter
constexpr std::uint8_t kMoved = 0xC0;

std::vector<std::string> ProtocolLines() {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : ReadFileText("PROT.TXT")) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

class DetectorOptionsRunTest : public AppFixture {
 protected:
  DetectorOptionsRunTest() {
    testing_support::FakeDriverScript& driver = devices.Install(0);
    driver.size = {kSize, kSize};
    driver.pixelValue = kStill;
  }

  // After the first tick: the whole picture selected, a test every second against the start
  // picture, the protocol as the action, 2 % as the threshold.
  void Open() {
    OpenMainWindow();
    ASSERT_TRUE(Tick());
    CreateAreaMaskOfSize(kSize, kSize);
    std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
    SaveAreaMask();
    detectorSettings.testIntervalSeconds = 1;
    detectorSettings.createProtocol = 1;
    std::snprintf(detectorSettings.protocolFileName, kNameBufferSize, "PROT.TXT");
    detectorSettings.areaChangePercent = 2;
  }
  void Start() { mainWindow_->SendCommand(1040); }
  void Stop() { mainWindow_->SendCommand(1041); }

  // START on the still picture, then one test per picture; returns the tests, from 1, that
  // counted a detection.
  std::vector<int> DetectionsOf(const std::vector<std::uint8_t>& pictures) {
    devices.Driver(0).pixelValue = kStill;
    Start();
    std::vector<int> detections;
    for (std::size_t test = 1; test <= pictures.size(); ++test) {
      devices.Driver(0).pixelValue = pictures[test - 1];
      const std::int16_t before = detectionRun.detectedCount;
      Ticks(10);
      EXPECT_EQ(detectionRun.testedCount, static_cast<std::int16_t>(test));
      if (detectionRun.detectedCount != before) detections.push_back(static_cast<int>(test));
    }
    return detections;
  }
};

TEST_F(DetectorOptionsRunTest, MinimumTestsNeedsThatManyTestsInARowAndWritesTheLineAtTheLast) {
  const std::uint8_t o = kStill, X = kMoved;
  const std::vector<std::uint8_t> pictures = {o, X, o, X, X, o, X, X, X, X, X, X};
  const std::pair<int, std::vector<int>> cases[] = {
      {1, {2, 4, 5, 7, 8, 9, 10, 11, 12}},
      {3, {9, 12}},  // the count starts again after a detection
      {50, {}},
  };
  for (const auto& [minimum, expected] : cases) {
    Open();
    detectorOptions.minimumTests = minimum;
    EXPECT_EQ(DetectionsOf(pictures), expected) << "minimum_tests = " << minimum;
    const std::vector<std::string> lines = ProtocolLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(Has(lines[i], "TESTED: " + std::to_string(expected[i]) + " ")) << lines[i];
    Stop();
    CloseMainWindow();
  }
}

TEST_F(DetectorOptionsRunTest, AnIgnoredLightChangeIsOneProtocolLineAtTheStartOfEachChange) {
  const std::uint8_t o = kStill, B = kBrighter;
  const std::vector<std::uint8_t> pictures = {o, B, B, B, o, o, B, o};
  Open();
  EXPECT_EQ(DetectionsOf(pictures), (std::vector<int>{2, 3, 4, 7})) << "without the option";
  Stop();
  CloseMainWindow();

  Open();
  detectorOptions.ignoreLightChanges = true;
  EXPECT_TRUE(DetectionsOf(pictures).empty());
  const std::vector<std::string> lines = ProtocolLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_TRUE(Has(line, "  LIGHT: +30 % ignored")) << line;
}

TEST_F(DetectorOptionsRunTest, ShowChangesDrawsTheOutlineAtStartEachTestsPixelsAndNothingAfterStop) {
  for (bool show : {false, true}) {
    Open();
    detectorOptions.showChanges = show;
    devices.ClearMessages();
    DetectionsOf({kStill, kMoved});
    Stop();
    const auto overlays = devices.MessagesOf(WM_CAP_SET_CHANGE_OVERLAY);
    if (!show) {
      EXPECT_TRUE(overlays.empty()) << "nothing at all while the option is off";
      CloseMainWindow();
      continue;
    }
    ASSERT_EQ(overlays.size(), 4u);  // START, two tests, STOP
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(overlays[i].lParam, 0) << i;
    // The overlay's marks as the last test drew them: the whole picture moved, so everything
    // inside the outline is marked changed.
    const auto* marks = reinterpret_cast<const BYTE*>(overlays[2].lParam);
    EXPECT_EQ(std::count(marks, marks + kSize * kSize, kOutlineMark), 4 * kSize - 4);
    EXPECT_EQ(std::count(marks, marks + kSize * kSize, kChangedMark), (kSize - 2) * (kSize - 2));
    EXPECT_EQ(overlays[3].lParam, 0) << "STOP takes the marks away";
    CloseMainWindow();
  }
}

// pre_event_seconds asks the capture window to keep seconds while a run records AVI, and to
// stop at STOP; a driver that cannot hand out its frames keeps none, which is told once.
TEST_F(DetectorOptionsRunTest, PreEventSecondsAreKeptWhileARunRecordsAndShortenedWithALine) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording);
    Open();
    detectorOptions.preEventSeconds = 4;
    detectorSettings.recordAvi = recording ? 1 : 0;
    devices.ClearMessages();
    testing::internal::CaptureStderr();
    Start();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(detectionRun.active);
    std::vector<testing_support::CaptureMessage> leads = devices.MessagesOf(WM_CAP_SET_SEQUENCE_LEAD);
    ASSERT_EQ(leads.size(), recording ? 1u : 0u);
    if (recording) {
      EXPECT_EQ(leads[0].wParam, 4u);
      EXPECT_NE(told.find("quorvane: pre_event_seconds = 4: 0 s can be kept before each recording"), std::string::npos)
          << told;
    }
    Stop();
    leads = devices.MessagesOf(WM_CAP_SET_SEQUENCE_LEAD);
    ASSERT_FALSE(leads.empty());
    EXPECT_EQ(leads.back().wParam, 0u) << "STOP ends the keeping";
    CloseMainWindow();
  }
}

}  // namespace
