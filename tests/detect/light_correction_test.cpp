// The reference predicted in the current frame's light: every byte as the 8.8 fixed-point
// rule gives it, and every mark of a row compared in that light as the comparison's rule gives
// it, whichever way the row is walked, for gains and offsets over their whole range and for
// values clipped at either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "detect/LightCorrection.h"

namespace {

// The rule for one value: the fixed-point correction (the offset in sixteenths of a level),
// rounded and kept to a byte; where the reference was clipped, the current value when it lies
// beyond that.
int Predicted(int value, int current, const ChannelLight& light) {
  const auto gain = static_cast<int>(std::lround(light.gain * 256.0f));
  const auto offset = 16 * static_cast<int>(std::lround(light.offset * 16.0f));
  const int guess = std::clamp((value * gain + offset + 128) >> 8, 0, 255);
  if (value <= kClippedLow) return std::min(guess, current);
  if (value >= kClippedHigh) return std::max(guess, current);
  return guess;
}

// xorshift32: the same rows on every run.
struct Noise {
  std::uint32_t state = 0x2545F491u;
  BYTE Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<BYTE>(state >> 24);
  }
};

const PixelLight kLights[] = {
    {ChannelLight{1.0f, 0.0f}, {1.0f, 20.3f}, {1.0f, -37.6f}},
    {ChannelLight{0.9977f, 0.32f}, {1.0003f, 0.02f}, {0.9995f, 0.02f}},
    {ChannelLight{1.3f, -10.0f}, {1.35f, 4.2f}, {1.28f, 0.0f}},
    {ChannelLight{0.6f, 40.0f}, {0.25f, 128.0f}, {0.7f, -3.5f}},
    {ChannelLight{4.0f, -128.0f}, {2.5f, 0.6f}, {3.999f, 127.9f}},
};

constexpr int kHeight = 6;

// Each region its own light, so that a pixel corrected by its neighbour's shows.
LightChange LightOfEveryKind() {
  LightChange light;
  for (std::size_t region = 0; region < light.regions.size(); ++region)
    light.regions[region] = kLights[region % std::size(kLights)];
  return light;
}

const PixelLight& RegionLight(const LightChange& light, int x, int row, int width) {
  const int across = std::min(LightChange::kRegionColumns - 1, x * LightChange::kRegionColumns / width);
  const int down = std::min(LightChange::kRegionRows - 1, row * LightChange::kRegionRows / kHeight);
  return light.regions[static_cast<std::size_t>(down * LightChange::kRegionColumns + across)];
}

// With and without pixels after the last whole vector, of the row and of its regions.
constexpr int kWidths[] = {101, 640, 1000};

TEST(ReferencePredictorTest, EveryByteIsTheRulesForEveryRegionsLight) {
  for (const int width : kWidths) {
    const FramePixelLayout layout{width, kHeight, 3, 0, static_cast<std::uint64_t>(width) * 3};
    const LightChange light = LightOfEveryKind();
    const ReferencePredictor predictor(light, layout);
    Noise noise;
    std::vector<BYTE> reference(static_cast<std::size_t>(width) * 3), current(reference.size()),
        predicted(reference.size());
    for (int row = 0; row < kHeight; ++row) {
      for (BYTE& byte : reference) byte = noise.Next();
      for (BYTE& byte : current) byte = noise.Next();
      reference[0] = 0;
      reference[1] = 255;
      predictor.PredictRow(reference.data(), current.data(), row, predicted.data());
      for (int x = 0; x < width; ++x) {
        const PixelLight& region = RegionLight(light, x, row, width);
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = static_cast<std::size_t>(x) * 3 + c;
          ASSERT_EQ(predicted[at], Predicted(reference[at], current[at], region[static_cast<std::size_t>(c)]))
              << "width " << width << ", row " << row << ", pixel " << x << ", channel " << c << ", value "
              << int{reference[at]};
        }
      }
    }
  }
}

// The current pixels lie a few levels either side of the prediction, so that the marks fall on
// both sides of the threshold; some cells are not selected.
TEST(ReferencePredictorTest, EveryMarkIsTheComparisonsRuleOnThePredictedRow) {
  for (const int width : kWidths) {
    for (const BYTE threshold : {BYTE{0}, BYTE{3}, BYTE{10}}) {
      const FramePixelLayout layout{width, kHeight, 3, 0, static_cast<std::uint64_t>(width) * 3};
      const LightChange light = LightOfEveryKind();
      const ReferencePredictor predictor(light, layout);
      Noise noise;
      std::vector<BYTE> reference(static_cast<std::size_t>(width) * 3), current(reference.size()),
          room(reference.size()), cells(static_cast<std::size_t>(width)), changed(cells.size());
      for (int row = 0; row < kHeight; ++row) {
        for (BYTE& byte : reference) byte = noise.Next();
        reference[3] = 2;
        reference[4] = 252;
        for (BYTE& cell : cells) cell = noise.Next() % 5 != 0;
        for (int x = 0; x < width; ++x) {
          const PixelLight& region = RegionLight(light, x, row, width);
          for (int c = 0; c < 3; ++c) {
            const std::size_t at = static_cast<std::size_t>(x) * 3 + c;
            const int spread = 2 * threshold + 3;
            const int guess = Predicted(reference[at], reference[at], region[static_cast<std::size_t>(c)]);
            current[at] = static_cast<BYTE>(std::clamp(guess + noise.Next() % (2 * spread + 1) - spread, 0, 255));
          }
        }
        const PixelCounts counts =
            predictor.MarkRow(reference.data(), current.data(), cells.data(), row, threshold, changed.data(), room.data());
        PixelCounts expected;
        for (int x = 0; x < width; ++x) {
          const PixelLight& region = RegionLight(light, x, row, width);
          int sum = 0;
          for (int c = 0; c < 3; ++c) {
            const std::size_t at = static_cast<std::size_t>(x) * 3 + c;
            sum += std::abs(Predicted(reference[at], current[at], region[static_cast<std::size_t>(c)]) - current[at]);
          }
          const bool mark = cells[static_cast<std::size_t>(x)] != 0 && sum / 3 > threshold;
          expected += {cells[static_cast<std::size_t>(x)] != 0, mark};
          ASSERT_EQ(changed[static_cast<std::size_t>(x)], mark)
              << "width " << width << ", threshold " << int{threshold} << ", row " << row << ", pixel " << x;
        }
        EXPECT_EQ(counts.tested, expected.tested);
        EXPECT_EQ(counts.changed, expected.changed);
        EXPECT_GT(expected.changed, 0);
        EXPECT_LT(expected.changed, expected.tested);
      }
    }
  }
}

}  // namespace
