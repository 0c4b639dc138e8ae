// The reference predicted in the current frame's light: every byte as the 8.8 fixed-point
// rule gives it, whichever way the row is walked, for gains and offsets over their whole range
// and for values clipped at either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "detect/LightCorrection.h"

namespace {

// The rule for one value: the fixed-point correction, rounded and kept to a byte; where the
// reference was clipped, the current value when it lies beyond that.
int Predicted(int value, int current, const ChannelLight& light) {
  const auto gain = static_cast<int>(std::lround(light.gain * 256.0f));
  const auto offset = static_cast<int>(std::lround(light.offset * 256.0f));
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

TEST(ReferencePredictorTest, EveryByteIsTheRulesForEveryRegionsLight) {
  const PixelLight lights[] = {
      {ChannelLight{1.0f, 0.0f}, {1.0f, 20.3f}, {1.0f, -37.6f}},
      {ChannelLight{0.9977f, 0.32f}, {1.0003f, 0.02f}, {0.9995f, 0.02f}},
      {ChannelLight{1.3f, -10.0f}, {1.35f, 4.2f}, {1.28f, 0.0f}},
      {ChannelLight{0.6f, 40.0f}, {0.25f, 128.0f}, {0.7f, -3.5f}},
      {ChannelLight{4.0f, -128.0f}, {2.5f, 0.6f}, {3.999f, 127.9f}},
  };
  for (const int width : {101, 640}) {  // with and without pixels after the last whole vector
    constexpr int kHeight = 6;
    FramePixelLayout layout{width, kHeight, 3, 0, static_cast<std::uint64_t>(width) * 3};
    LightChange light;
    // Each region its own light, so that a pixel corrected by its neighbour's shows.
    for (std::size_t region = 0; region < light.regions.size(); ++region)
      light.regions[region] = lights[region % std::size(lights)];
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
        const int across = std::min(LightChange::kRegionColumns - 1, x * LightChange::kRegionColumns / width);
        const int down = std::min(LightChange::kRegionRows - 1, row * LightChange::kRegionRows / kHeight);
        const PixelLight& region = light.regions[static_cast<std::size_t>(down * LightChange::kRegionColumns + across)];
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

}  // namespace
