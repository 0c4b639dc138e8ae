// The comparison with the detector options on frame files made here: at the defaults it is
// the plain comparison; light changes of every kind are taken out and what moved still counts;
// specks go by their 8-connected size; the changed pixels kept for the video window are those
// counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "area/AreaMask.h"
#include "detect/ChangeMeasurement.h"
#include "detect/FrameComparison.h"
#include "detect/LightCorrection.h"
#include "detect/PixelRun.h"
#include "detect/SmallGroupFilter.h"
#include "fixtures/BmpFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/capture/Frame.h"
#include "settings/DetectorSettings.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr BYTE kThreshold = 10;
constexpr float kAreaChange = 2.0f;
constexpr int kAnyPercent = 1000;  // a light that differs across the picture has no one change

struct Rgb {
  double b, g, r;
};

using Picture = std::vector<Rgb>;  // row by row from the top

// xorshift32: the same texture and noise on every run.
struct Noise {
  std::uint32_t state = 0x2545F491u;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Uniform(double low, double high) { return low + (high - low) * (Next() >> 8) / 16777216.0; }
};

// A textured scene: gradients, stripes, a bright window that clips, a dark corner.
Picture Scene() {
  Noise noise;
  Picture scene(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double base = 60 + 100.0 * x / kWidth + 30 * std::sin(y * 0.3) + noise.Uniform(-15, 15);
      Rgb c{base * 0.9, base, base * 0.8 + 20};
      if (x > 110 && y < 30) c = {250, 252, 255};  // blown out
      if (x < 20 && y > 100) c = {3, 2, 4};        // black
      scene[y * kWidth + x] = c;
    }
  }
  return scene;
}

BYTE Byte(double value) { return static_cast<BYTE>(std::clamp(std::lround(value), 0L, 255L)); }

// The picture through a light of `gain` and `offset` (by column, for a light that differs
// across the picture), with sensor noise of up to +-2 levels, as a 24-bit frame file.
void WriteFrame(const char* name, const Picture& picture, const std::function<double(int x)>& gain = {},
                double offset = 0.0, std::uint32_t seed = 0) {
  Noise noise{0x9E3779B9u ^ seed};
  std::vector<std::uint32_t> values(picture.size());
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const double g = gain ? gain(static_cast<int>(i % kWidth)) : 1.0;
    const Rgb& c = picture[i];
    const auto channel = [&](double v) { return Byte(v * g + offset + (seed ? noise.Uniform(-2, 2) : 0)); };
    values[i] = channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
  }
  fixtures::BmpFile file;
  file.width = kWidth;
  file.height = kHeight;
  file.pixels = fixtures::PackRows(kWidth, kHeight, 24, values);
  file.pixelOffset = file.TruePixelOffset();
  WriteFileText(name, file.Bytes());
}

// Something that moved in: random colours over the rectangle.
Picture WithObject(Picture picture, int left, int top, int right, int bottom) {
  Noise noise{77};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      picture[y * kWidth + x] = {noise.Uniform(0, 255), noise.Uniform(0, 255), noise.Uniform(0, 255)};
  return picture;
}

// Runs as a picture of width * height bytes, 1 for each pixel of a run; a pixel in two runs,
// or a run outside the picture, shows as another value.
std::vector<BYTE> MarksOf(const std::vector<PixelRun>& runs, int width, int height) {
  std::vector<BYTE> picture(static_cast<std::size_t>(width) * height, 0);
  for (const PixelRun& run : runs) {
    if (run.row < 0 || run.row >= height || run.first < 0 || run.first >= run.end || run.end > width) {
      picture[0] = 9;
      continue;
    }
    for (int x = run.first; x < run.end; ++x) ++picture[static_cast<std::size_t>(run.row) * width + x];
  }
  return picture;
}

// The filter over a picture of width * height bytes, its rows in `order`: the count, and what
// it kept as a picture.
std::pair<std::int32_t, std::vector<BYTE>> Filtered(SmallGroupFilter& filter, const std::vector<BYTE>& picture,
                                                    int width, const std::vector<int>& order, int minimumSpeck) {
  filter.Begin();
  for (const int row : order) filter.AddRow(picture.data() + static_cast<std::size_t>(row) * width, row, width);
  std::vector<PixelRun> kept;
  const std::int32_t counted = filter.Finish(minimumSpeck, kept);
  return {counted, MarksOf(kept, width, static_cast<int>(order.size()))};
}

void SelectAll() {
  CreateAreaMaskOfSize(kWidth, kHeight);
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
}

class ChangeMeasurementTest : public ::testing::Test {
 protected:
  ChangeMeasurementTest() {
    SelectAll();
    detectorSettings.colorDiffThreshold = kThreshold;
  }
  ~ChangeMeasurementTest() override { areaMask = AreaMask{}; }

  static ChangeMeasurement Measure(const DetectorOptions& options) {
    return changeMeter.Measure(options, areaMask, kThreshold, kAreaChange);
  }
  static DetectorOptions Light() {
    DetectorOptions options;
    options.ignoreLightChanges = true;
    return options;
  }

  TemporaryWorkingDirectory directory;
};

TEST_F(ChangeMeasurementTest, AtTheDefaultsAndWithShowChangesTheDifferenceIsThePlainOne) {
  const Picture scene = Scene();
  WriteFrame("START.BMP", scene, {}, 0, 1);
  DetectorOptions show;
  show.showChanges = true;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"noise only", [&] { WriteFrame("AKT.BMP", scene, {}, 0, 2); }},
      {"an object", [&] { WriteFrame("AKT.BMP", WithObject(scene, 10, 10, 50, 60), {}, 0, 2); }},
      {"brighter", [&] { WriteFrame("AKT.BMP", scene, [](int) { return 1.3; }, 0, 2); }},
      {"no current frame", [] { std::filesystem::remove("AKT.BMP"); }},
      {"not a BMP", [] { WriteFileText("AKT.BMP", "MB and nothing"); }},
  };
  for (const auto& [name, make] : cases) {
    make();
    const float plain = CompareFrames();
    EXPECT_EQ(Measure(DetectorOptions{}).difference, plain) << name;
    EXPECT_TRUE(changeMeter.ChangedRuns().empty()) << name;
    EXPECT_EQ(Measure(show).difference, plain) << name;
    if (plain < 0) continue;
    // The kept pixels are exactly those the comparison counted.
    const std::vector<BYTE> changed = MarksOf(changeMeter.ChangedRuns(), kWidth, kHeight);
    const auto marked = std::count(changed.begin(), changed.end(), BYTE{1});
    EXPECT_FLOAT_EQ(100.0f * static_cast<float>(marked) / (kWidth * kHeight), plain) << name;
  }
}

TEST_F(ChangeMeasurementTest, LightChangesOfEveryKindAreTakenOutAndTheFramesOwnNoiseStays) {
  const Picture scene = Scene();
  WriteFrame("START.BMP", scene, {}, 0, 1);
  struct Case {
    const char* name;
    std::function<double(int)> gain;
    double offset;
    int percent;  // the light's change as told, within 3
  };
  const Case cases[] = {
      {"held, noise only", {}, 0, 0},
      {"switched on, +30 %", [](int) { return 1.3; }, 0, 30},
      {"dusk, -40 %", [](int) { return 0.6; }, 0, -40},
      {"pumping, +15 %", [](int) { return 1.15; }, 0, 15},
      {"gain and offset", [](int) { return 0.8; }, 25, 0},
      {"a lamp on the left half", [](int x) { return x < kWidth / 2 ? 1.35 : 1.0; }, 0, kAnyPercent},
  };
  for (const Case& c : cases) {
    WriteFrame("AKT.BMP", scene, c.gain, c.offset, 2);
    const ChangeMeasurement measured = Measure(Light());
    // A held frame may need no correction at all.
    if (c.gain || c.offset != 0) {
      EXPECT_TRUE(measured.lightCorrected) << c.name;
    }
    EXPECT_LE(measured.difference, 0.1f) << c.name << " (plain: " << CompareFrames() << " %)";
    if (c.percent != kAnyPercent) {
      EXPECT_NEAR(measured.lightPercent, c.percent, 3) << c.name;
    }
    if (c.gain) {
      EXPECT_GT(measured.uncorrectedDifference, 10 * kAreaChange) << c.name;
    }
  }
}

TEST_F(ChangeMeasurementTest, WhatMovedStillCountsInTheChangedLightEvenOverAThirdOfTheArea) {
  const Picture scene = Scene();
  WriteFrame("START.BMP", scene, {}, 0, 1);
  struct Case {
    const char* name;
    int left, top, right, bottom;
    double gain;
  };
  const Case cases[] = {
      {"walker in a corner, light on", 126, 80, 142, 110, 1.3},  // 2.5 % of the picture
      // 4 %: half of one region of the correction, whose own fit must not follow the walkers.
      {"walkers over half of a region, light on", 120, 80, kWidth, 100, 1.3},
      {"walker, light off", 10, 60, 22, 100, 0.7},
      {"a third of the area, light on", 0, 0, kWidth, kHeight / 3, 1.3},
  };
  for (const Case& c : cases) {
    const Picture moved = WithObject(scene, c.left, c.top, c.right, c.bottom);
    // The object's own pixels, as the plain comparison sees them in unchanged light.
    WriteFrame("AKT.BMP", moved, {}, 0, 2);
    const float objectShare = CompareFrames();
    WriteFrame("AKT.BMP", moved, [&](int) { return c.gain; }, 0, 2);
    const ChangeMeasurement measured = Measure(Light());
    EXPECT_GT(measured.difference, kAreaChange) << c.name;
    EXPECT_NEAR(measured.difference, objectShare, objectShare * 0.15f + 0.2f) << c.name;
  }
}

// The files are read a chunk of rows at a time, the light's sampled rows first; frames just
// saved are taken from memory. Both give the same measurement, down to each kept pixel.
TEST_F(ChangeMeasurementTest, FramesReadFromTheFilesMeasureAsTheSameFramesFromMemory) {
  constexpr int kWide = 701;  // rows of 2103 bytes, padded; several chunks of rows
  constexpr int kHigh = 400;
  // `gain` on the rows above `lit`.
  const auto frame = [](double gain, int lit, bool object, std::uint32_t seed) {
    Noise noise{seed};
    std::vector<std::uint8_t> bytes(std::size_t{3} * kWide * kHigh);
    for (int y = 0; y < kHigh; ++y) {
      for (int x = 0; x < kWide; ++x) {
        const bool moved = object && x > 300 && x < 420 && y > 50 && y < 200;
        for (int c = 0; c < 3; ++c) {
          const double base = 40 + 150.0 * x / kWide + 30 * std::sin(y * 0.05 + c) + noise.Uniform(-2, 2);
          bytes[(static_cast<std::size_t>(y) * kWide + x) * 3 + c] =
              moved ? static_cast<BYTE>(noise.Next()) : Byte(base * (y < lit ? gain : 1.0));
        }
      }
    }
    return capture::Frame{kWide, kHigh, 3 * kWide, capture::FramePixels(std::move(bytes))};
  };
  CreateAreaMaskOfSize(kWide, kHigh);
  for (int i = 0; i < kWide * kHigh; ++i) areaMask.cells[i] = i % kWide < 650;
  struct Case {
    const char* name;
    double gain;
    int lit;
    bool object;
    float areaChange;  // above the corrected difference, so that the uncorrected one is worked out
  };
  const Case cases[] = {
      {"held, noise only", 1.0, kHigh, false, kAreaChange},
      {"light on, an object", 1.3, kHigh, true, 50.0f},
      {"dusk, an object", 0.7, kHigh, true, kAreaChange},
      {"a lamp over the top third", 1.35, kHigh / 3, false, 50.0f},
  };
  DetectorOptions every = Light();
  every.minimumSpeck = 4;
  every.showChanges = true;
  for (const Case& c : cases) {
    for (const DetectorOptions& options : {Light(), every}) {
      SCOPED_TRACE(testing::Message() << c.name << ", minimum speck " << options.minimumSpeck);
      const auto reference = capture::SaveFrameAsBmp(frame(1.0, 0, false, 1), "START.BMP");
      const auto current = capture::SaveFrameAsBmp(frame(c.gain, c.lit, c.object, 2), "AKT.BMP");
      ASSERT_TRUE(reference && current);
      const ChangeMeasurement fromMemory =
          changeMeter.Measure(options, areaMask, kThreshold, c.areaChange, reference.get(), current.get());
      const std::vector<PixelRun> keptFromMemory = changeMeter.ChangedRuns();
      const ChangeMeasurement fromFiles = changeMeter.Measure(options, areaMask, kThreshold, c.areaChange);
      EXPECT_GE(fromFiles.difference, 0.0f);
      EXPECT_EQ(fromFiles.difference, fromMemory.difference);
      EXPECT_EQ(fromFiles.lightCorrected, fromMemory.lightCorrected);
      EXPECT_EQ(fromFiles.lightPercent, fromMemory.lightPercent);
      EXPECT_EQ(fromFiles.uncorrectedDifference, fromMemory.uncorrectedDifference);
      EXPECT_EQ(changeMeter.ChangedRuns(), keptFromMemory);
      if (c.object) {
        EXPECT_GT(fromFiles.difference, kAreaChange);
      }
      if (c.gain != 1.0) {
        EXPECT_TRUE(fromFiles.lightCorrected);
      }
      if (c.areaChange > kAreaChange && c.gain != 1.0) {
        EXPECT_GT(fromFiles.uncorrectedDifference, 20.0f);
      }
    }
  }
}

TEST_F(ChangeMeasurementTest, SpecksCountOnlyInGroupsOfTheMinimumThatTouchAtSidesOrCorners) {
  // '#' changed. Groups: a diagonal line of 5 (one group by its corners), a block of 9, a
  // single pixel, a pair.
  const std::vector<std::string> rows = {
      "#.........",
      ".#....###.",
      "..#...###.",
      "...#..###.",
      "....#.....",
      "........#.",
      "##........",
  };
  const int width = 10;
  const int height = static_cast<int>(rows.size());
  const std::pair<int, int> cases[] = {{1, 17}, {2, 16}, {3, 14}, {5, 14}, {6, 9}, {9, 9}, {10, 0}};
  std::vector<BYTE> changed;
  for (const std::string& row : rows)
    for (char c : row) changed.push_back(c == '#');
  std::vector<int> order(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) order[static_cast<std::size_t>(row)] = row;
  SmallGroupFilter filter;
  for (const auto& [minimum, counted] : cases) {
    const auto [count, kept] = Filtered(filter, changed, width, order, minimum);
    EXPECT_EQ(count, counted) << "minimum " << minimum;
    // What stays is what was counted, and only changed pixels stay, each once.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), BYTE{1}), counted) << "minimum " << minimum;
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_LE(kept[i], changed[i]);
  }
}

// Rows are taken 64 pixels at a time; runs that cross those steps or end on them, and rows
// handed in from the bottom up, group as they do from the top.
TEST_F(ChangeMeasurementTest, SpecksGroupAcrossTheFilterStepsAndInEitherRowOrder) {
  constexpr int kWide = 150;
  constexpr int kRows = 3;
  std::vector<BYTE> picture(kWide * kRows, 0);
  const auto mark = [&](int row, int first, int end) {
    std::fill(&picture[row * kWide + first], &picture[row * kWide + end], 1);
  };
  mark(0, 60, 70);     // with the row below's first 64: a group of 74
  mark(1, 0, 64);
  mark(1, 127, 128);   // at a corner of the run below it: a group of 14
  mark(2, 128, 141);
  mark(2, 149, 150);   // alone, in the last pixels
  const std::pair<int, int> cases[] = {{1, 89}, {2, 88}, {14, 88}, {15, 74}, {74, 74}, {75, 0}};
  SmallGroupFilter filter;
  for (const auto& [minimum, counted] : cases) {
    const auto [fromTheTop, keptFromTheTop] = Filtered(filter, picture, kWide, {0, 1, 2}, minimum);
    const auto [fromTheBottom, keptFromTheBottom] = Filtered(filter, picture, kWide, {2, 1, 0}, minimum);
    EXPECT_EQ(fromTheTop, counted) << "minimum " << minimum;
    EXPECT_EQ(fromTheBottom, counted) << "minimum " << minimum;
    EXPECT_EQ(keptFromTheBottom, keptFromTheTop) << "minimum " << minimum;
    EXPECT_EQ(std::count(keptFromTheTop.begin(), keptFromTheTop.end(), BYTE{1}), counted) << "minimum " << minimum;
  }
}

TEST_F(ChangeMeasurementTest, MinimumSpeckMakesTheDifferenceTheShareOfCountedPixels) {
  Picture scene = Scene();
  WriteFrame("START.BMP", scene, {}, 0, 0);
  // Leaves: 40 lone pixels; a hand: a block of 200.
  Picture current = scene;
  for (int i = 0; i < 40; ++i) current[(7 + 2 * (i % 20)) * kWidth + 5 + 3 * (i / 20) * 20] = {255, 0, 255};
  current = WithObject(current, 100, 60, 120, 70);
  WriteFrame("AKT.BMP", current, {}, 0, 0);
  DetectorOptions options;
  const float plain = Measure(options).difference;
  options.minimumSpeck = 20;
  const float filtered = Measure(options).difference;
  EXPECT_GT(plain, filtered);
  EXPECT_NEAR(filtered, 100.0f * 200 / (kWidth * kHeight), 0.3f);
  options.minimumSpeck = 201;
  EXPECT_EQ(Measure(options).difference, 0.0f);
}

}  // namespace
