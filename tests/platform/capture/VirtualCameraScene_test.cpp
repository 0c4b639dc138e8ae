#include "platform/capture/VirtualCameraScene.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using capture::VirtualCameraScene;
using Pixels = std::vector<std::uint8_t>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

Pixels Render(VirtualCameraScene& scene, double seconds, int width = kWidth, int height = kHeight) {
  Pixels pixels(static_cast<std::size_t>(width) * height * 3);
  scene.Render(seconds, pixels.data(), 3 * static_cast<std::size_t>(width));
  return pixels;
}

int LargestChannelDifference(const Pixels& a, const Pixels& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// Pixels whose mean channel difference exceeds 10, the detector's default colour difference.
int ChangedPixels(const Pixels& a, const Pixels& b) {
  int changed = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    const int sum = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
    if (sum / 3 > 10) ++changed;
  }
  return changed;
}

TEST(VirtualCameraSceneTest, TheRoomHasStructureEverywhere) {
  VirtualCameraScene scene(kWidth, kHeight, false, 0);
  const Pixels room = Render(scene, 0.0);
  // Every block of a 4 x 4 grid holds several colours, so a painted area is never flat.
  for (int blockY = 0; blockY < 4; ++blockY) {
    for (int blockX = 0; blockX < 4; ++blockX) {
      std::set<std::uint32_t> colours;
      for (int y = blockY * kHeight / 4; y < (blockY + 1) * kHeight / 4; ++y) {
        for (int x = blockX * kWidth / 4; x < (blockX + 1) * kWidth / 4; ++x) {
          const std::uint8_t* p = &room[(static_cast<std::size_t>(y) * kWidth + x) * 3];
          colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
      }
      EXPECT_GE(colours.size(), 8u) << "block " << blockX << "," << blockY;
    }
  }
}

TEST(VirtualCameraSceneTest, NoiseStaysWithinItsAmplitude) {
  VirtualCameraScene clean(kWidth, kHeight, false, 0);
  const Pixels room = Render(clean, 0.5);
  for (int amplitude : {1, 2, 5}) {
    SCOPED_TRACE(amplitude);
    VirtualCameraScene noisy(kWidth, kHeight, false, amplitude);
    const Pixels first = Render(noisy, 0.5);
    const Pixels second = Render(noisy, 0.5);
    EXPECT_EQ(LargestChannelDifference(room, first), amplitude);
    EXPECT_LE(LargestChannelDifference(first, second), 2 * amplitude);
    EXPECT_NE(first, second);
  }
  VirtualCameraScene quiet(kWidth, kHeight, false, 2);
  quiet.SetNoiseAmplitude(0);
  EXPECT_EQ(Render(quiet, 0.5), room);
}

TEST(VirtualCameraSceneTest, TheObjectCrossesDuringSecondsOneToThreeOfEveryTen) {
  VirtualCameraScene scene(kWidth, kHeight, true, 0);
  const int radius = kWidth / 10;
  struct Case {
    double seconds;
    std::optional<int> centreX;
  };
  for (const Case& c : {Case{0.0, {}}, Case{0.99, {}}, Case{1.0, -radius}, Case{2.0, kWidth / 2},
                        Case{2.5, kWidth / 2 + (kWidth + 2 * radius) / 4}, Case{3.0, {}}, Case{9.99, {}},
                        Case{10.5, {}}, Case{12.0, kWidth / 2}}) {
    EXPECT_EQ(scene.ObjectCentreX(c.seconds), c.centreX) << c.seconds << " s";
  }
}

TEST(VirtualCameraSceneTest, TheObjectChangesAFifthWideDiscAndNothingElse) {
  VirtualCameraScene withObject(kWidth, kHeight, true, 0);
  VirtualCameraScene still(kWidth, kHeight, false, 0);
  const Pixels before = Render(withObject, 0.2);
  EXPECT_EQ(Render(withObject, 0.9), before);
  EXPECT_EQ(Render(still, 2.0), before);

  const Pixels crossing = Render(withObject, 2.0);
  const int radius = kWidth / 10;
  const int changed = ChangedPixels(before, crossing);
  EXPECT_GT(changed, 3 * radius * radius * 9 / 10);  // nearly all of the disc, pi r^2
  // Nothing outside the disc's bounding box changes.
  const int centreY = kHeight * 58 / 100;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (std::abs(x - kWidth / 2) <= radius && std::abs(y - centreY) <= radius) continue;
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 3;
      ASSERT_TRUE(std::equal(&before[at], &before[at] + 3, &crossing[at])) << x << "," << y;
    }
  }
}

TEST(VirtualCameraSceneTest, PaintsOddWidthsWithoutTouchingRowPadding) {
  for (int width : {1, 7, 13}) {
    SCOPED_TRACE(width);
    const int height = 5;
    const std::size_t stride = 3 * width + 5;
    VirtualCameraScene scene(width, height, true, 3);
    Pixels pixels(stride * height, 0xAB);
    scene.Render(2.0, pixels.data(), stride);
    for (int y = 0; y < height; ++y) {
      for (std::size_t i = 3 * width; i < stride; ++i) ASSERT_EQ(pixels[y * stride + i], 0xAB);
    }
  }
}

}  // namespace
