/*
 * These tests paint scenes straight into memory at chosen times and compare the bytes, without a
 * camera or a clock. Most comparisons switch the noise off, so that two pictures of the same
 * moment are equal and a difference can be put down to the object, the light or the specks. The
 * picture of the still scene serves as the reference for the other stories. Further tests cover
 * the noise itself, padded rows and 32-bit pixels.
 */
#include "platform/capture/VirtualCameraScene.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using capture::SceneStory;
using capture::VirtualCameraScene;
using Pixels = std::vector<std::uint8_t>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Gives tightly packed 24-bit rows, so it suits scenes made with the default three bytes per
// pixel. Width and height must be those the scene was made with, as the buffer is sized from them.
Pixels Render(VirtualCameraScene& scene, double seconds, int width = kWidth, int height = kHeight) {
  Pixels pixels(static_cast<std::size_t>(width) * height * 3);
  scene.Render(seconds, pixels.data(), 3 * static_cast<std::size_t>(width));
  return pixels;
}

// Both pictures must have the same size, since the loop runs over the first one's bytes. The bytes
// are widened to int before subtracting, so a negative difference does not wrap.
int LargestChannelDifference(const Pixels& a, const Pixels& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// Pixels whose mean channel difference exceeds 10, the detector's default colour difference.
int ChangedPixels(const Pixels& a, const Pixels& b) {
  int changed = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    // The division drops the remainder, so a pixel counts from a sum of 33: 32 / 3 is 10, which is
    // not above the limit.
    const int sum = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
    if (sum / 3 > 10) ++changed;
  }
  return changed;
}

TEST(VirtualCameraSceneTest, TheRoomHasStructureEverywhere) {
  VirtualCameraScene scene(kWidth, kHeight, SceneStory::kStill, 0);
  const Pixels room = Render(scene, 0.0);
  // Every block of a 4 x 4 grid holds several colours, so a painted area is never flat.
  for (int blockY = 0; blockY < 4; ++blockY) {
    for (int blockX = 0; blockX < 4; ++blockX) {
      std::set<std::uint32_t> colours;
      for (int y = blockY * kHeight / 4; y < (blockY + 1) * kHeight / 4; ++y) {
        for (int x = blockX * kWidth / 4; x < (blockX + 1) * kWidth / 4; ++x) {
          const std::uint8_t* p = &room[(static_cast<std::size_t>(y) * kWidth + x) * 3];
          // The three channels are packed into one number, so the set counts distinct colours.
          // Each block is 80 x 60 pixels.
          colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
      }
      EXPECT_GE(colours.size(), 8u) << "block " << blockX << "," << blockY;
    }
  }
}

TEST(VirtualCameraSceneTest, NoiseStaysWithinItsAmplitude) {
  VirtualCameraScene clean(kWidth, kHeight, SceneStory::kStill, 0);
  const Pixels room = Render(clean, 0.5);
  for (int amplitude : {1, 2, 5}) {
    SCOPED_TRACE(amplitude);
    VirtualCameraScene noisy(kWidth, kHeight, SceneStory::kStill, amplitude);
    const Pixels first = Render(noisy, 0.5);
    const Pixels second = Render(noisy, 0.5);
    // Equality checks both sides: no channel strays further than the amplitude, and at least one
    // reaches it.
    EXPECT_EQ(LargestChannelDifference(room, first), amplitude);
    // Two noisy pictures can stray in opposite directions: at amplitude 5, one channel may be 5 up
    // in the first and 5 down in the second, 10 apart.
    EXPECT_LE(LargestChannelDifference(first, second), 2 * amplitude);
    // Both were painted for the same time, so the noise must change from one call to the next and
    // not follow from the time alone.
    EXPECT_NE(first, second);
  }
  VirtualCameraScene quiet(kWidth, kHeight, SceneStory::kStill, 2);
  quiet.SetNoiseAmplitude(0);
  EXPECT_EQ(Render(quiet, 0.5), room);
}

TEST(VirtualCameraSceneTest, TheObjectCrossesDuringSecondsOneToThreeOfEveryTen) {
  VirtualCameraScene scene(kWidth, kHeight, SceneStory::kObject, 0);
  const int radius = kWidth / 10;
  struct Case {
    double seconds;
    std::optional<int> centreX;
  };
  // With a radius of 32 the centre travels from -32 to 352, 384 pixels in two seconds. At 2.5 s it
  // has done three quarters of that: 160 + 96 = 256. At 1.0 s the object is still just outside the
  // left edge. The times from 10 s on repeat the cycle, so 12.0 s matches 2.0 s.
  for (const Case& c : {Case{0.0, {}}, Case{0.99, {}}, Case{1.0, -radius}, Case{2.0, kWidth / 2},
                        Case{2.5, kWidth / 2 + (kWidth + 2 * radius) / 4}, Case{3.0, {}}, Case{9.99, {}},
                        Case{10.5, {}}, Case{12.0, kWidth / 2}}) {
    EXPECT_EQ(scene.ObjectCentreX(c.seconds), c.centreX) << c.seconds << " s";
  }
}

TEST(VirtualCameraSceneTest, TheObjectChangesAFifthWideDiscAndNothingElse) {
  VirtualCameraScene withObject(kWidth, kHeight, SceneStory::kObject, 0);
  VirtualCameraScene still(kWidth, kHeight, SceneStory::kStill, 0);
  const Pixels before = Render(withObject, 0.2);
  EXPECT_EQ(Render(withObject, 0.9), before);
  // Outside its crossing the object's story equals the still scene, which lets either serve as the
  // background.
  EXPECT_EQ(Render(still, 2.0), before);

  const Pixels crossing = Render(withObject, 2.0);
  const int radius = kWidth / 10;
  const int changed = ChangedPixels(before, crossing);
  // For a radius of 32 the bound is 2764 pixels, while the disc covers about 3217. The margin
  // allows for edge pixels and for places where the object's colour is close to the room's.
  EXPECT_GT(changed, 3 * radius * radius * 9 / 10);  // nearly all of the disc, pi r^2
  // Nothing outside the disc's bounding box changes.
  const int centreY = kHeight * 58 / 100;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The box spans columns 128 to 192 and rows 107 to 171, both ends included.
      if (std::abs(x - kWidth / 2) <= radius && std::abs(y - centreY) <= radius) continue;
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 3;
      ASSERT_TRUE(std::equal(&before[at], &before[at] + 3, &crossing[at])) << x << "," << y;
    }
  }
}

TEST(VirtualCameraSceneTest, PaintsOddWidthsWithoutTouchingRowPadding) {
  for (int bytesPerPixel : {3, 4}) {
    for (int width : {1, 7, 13}) {
      SCOPED_TRACE(std::to_string(bytesPerPixel) + " bytes, width " + std::to_string(width));
      const int height = 5;
      const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel) * width;
      // Five bytes of padding follow each row: a 24-bit row of width 7 has 21 bytes of pixels and
      // a stride of 26.
      const std::size_t stride = rowBytes + 5;
      VirtualCameraScene scene(width, height, SceneStory::kObject, 3, bytesPerPixel);
      // The fill value marks the padding, so a write past a row's pixels shows up as a changed
      // byte.
      Pixels pixels(stride * height, 0xAB);
      scene.Render(2.0, pixels.data(), stride);
      for (int y = 0; y < height; ++y) {
        for (std::size_t i = rowBytes; i < stride; ++i) ASSERT_EQ(pixels[y * stride + i], 0xAB);
      }
    }
  }
}

// The 32-bit picture is the 24-bit one with an unused byte after each pixel, object included;
// noise keeps to its amplitude in every byte.
TEST(VirtualCameraSceneTest, ThirtyTwoBitPixelsHoldTheSamePicture) {
  // The first time has no object in the picture, the second has it in the middle.
  for (double seconds : {0.5, 2.0}) {
    SCOPED_TRACE(seconds);
    VirtualCameraScene narrow(kWidth, kHeight, SceneStory::kObject, 0);
    VirtualCameraScene wide(kWidth, kHeight, SceneStory::kObject, 0, 4);
    const Pixels three = Render(narrow, seconds);
    Pixels four(static_cast<std::size_t>(kWidth) * kHeight * 4);
    wide.Render(seconds, four.data(), 4 * static_cast<std::size_t>(kWidth));
    for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(kWidth) * kHeight; ++pixel) {
      ASSERT_TRUE(std::equal(&three[3 * pixel], &three[3 * pixel] + 3, &four[4 * pixel])) << pixel;
    }
  }
  VirtualCameraScene noisy(kWidth, kHeight, SceneStory::kStill, VirtualCameraScene::kMaxNoiseAmplitude, 4);
  VirtualCameraScene clean(kWidth, kHeight, SceneStory::kStill, 0, 4);
  Pixels withNoise(static_cast<std::size_t>(kWidth) * kHeight * 4);
  Pixels without(withNoise.size());
  noisy.Render(0.5, withNoise.data(), 4 * static_cast<std::size_t>(kWidth));
  clean.Render(0.5, without.data(), 4 * static_cast<std::size_t>(kWidth));
  // This compares all four bytes of each pixel, so the unused one is held to the amplitude too.
  EXPECT_EQ(LargestChannelDifference(withNoise, without), VirtualCameraScene::kMaxNoiseAmplitude);
}

TEST(VirtualCameraSceneTest, TheStoriesOfLightAndSpecksChangeThePictureWhenTheySay) {
  VirtualCameraScene still(kWidth, kHeight, SceneStory::kStill, 0);
  const Pixels room = Render(still, 0.0);
  const int pixels = kWidth * kHeight;
  struct Case {
    SceneStory story;
    double seconds;
    double light;           // the factor LightAt gives
    double changedAtLeast;  // share of the picture changed against the room
    double changedAtMost;
  };
  // The ramp falls from 1.0 to 0.6 in four seconds and climbs back by the eighth, hence 0.8 at 2
  // s. The specks alone change about 3% of the picture; the ball's disc, about 3217 of 76800
  // pixels, adds some 4%, which gives the range of the last case.
  const Case cases[] = {
      {SceneStory::kLightSwitch, 0.5, 1.0, 0.0, 0.0},     // dark, no ball
      {SceneStory::kLightSwitch, 1.2, 1.3, 0.9, 1.0},     // switched on
      {SceneStory::kLightSwitch, 2.0, 1.3, 0.9, 1.0},     // on, the ball in the picture
      {SceneStory::kLightSwitch, 3.5, 1.0, 0.0, 0.0},     // off again
      {SceneStory::kLightRamp, 0.0, 1.0, 0.0, 0.0},
      {SceneStory::kLightRamp, 2.0, 0.8, 0.5, 1.0},       // half way to dusk
      {SceneStory::kLightRamp, 4.0, 0.6, 0.9, 1.0},       // darkest
      {SceneStory::kLightRamp, 8.0, 1.0, 0.0, 0.0},       // back
      {SceneStory::kSpecks, 0.5, 1.0, 0.025, 0.035},      // specks alone
      {SceneStory::kSpecks, 1.5, 1.0, 0.055, 0.08},       // specks and the ball
  };
  for (const Case& c : cases) {
    VirtualCameraScene scene(kWidth, kHeight, c.story, 0);
    EXPECT_DOUBLE_EQ(scene.LightAt(c.seconds), c.light) << c.seconds;
    // Measured against the still room without noise, so a share of exactly 0.0 can be demanded
    // where the story leaves the picture alone.
    const double changed = static_cast<double>(ChangedPixels(Render(scene, c.seconds), room)) / pixels;
    EXPECT_GE(changed, c.changedAtLeast) << static_cast<int>(c.story) << " at " << c.seconds << " s";
    EXPECT_LE(changed, c.changedAtMost) << static_cast<int>(c.story) << " at " << c.seconds << " s";
  }
  // The ball passes in the bright light, and the specks move every frame.
  VirtualCameraScene switched(kWidth, kHeight, SceneStory::kLightSwitch, 0);
  EXPECT_FALSE(switched.ObjectCentreX(1.2));
  EXPECT_TRUE(switched.ObjectCentreX(2.0));
  VirtualCameraScene specks(kWidth, kHeight, SceneStory::kSpecks, 0);
  // The two times are one frame apart at 30 frames a second. More than 1536 pixels must differ,
  // which specks that stayed in place would not give.
  EXPECT_GT(ChangedPixels(Render(specks, 0.5), Render(specks, 0.5 + 1.0 / 30)), pixels / 50);
}

}  // namespace
