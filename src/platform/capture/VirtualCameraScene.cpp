#include "platform/capture/VirtualCameraScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace capture {
namespace {

struct Colour {
  double b, g, r;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
}

Colour Scale(const Colour& c, double factor) { return {c.b * factor, c.g * factor, c.r * factor}; }

// Every painted value stays this far from 0 and 255, so that noise never has to be clipped.
std::uint8_t Level(double value) {
  const double margin = VirtualCameraScene::kMaxNoiseAmplitude + 3;
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, margin, 255.0 - margin)));
}

bool Inside(double u, double v, double left, double top, double right, double bottom) {
  return u >= left && u < right && v >= top && v < bottom;
}

// The room at (u, v), both 0 to 1 across the picture; `aspect` is height / width. Its colours
// are blues, greens and greys, so that the red ball differs from every part of it.
Colour RoomAt(double u, double v, double aspect) {
  constexpr double kFloor = 0.65;
  if (v >= kFloor) {
    const double depth = (v - kFloor) / (1.0 - kFloor);
    const bool light = (static_cast<int>(u * (8 + 6 * depth)) + static_cast<int>(depth * 6)) % 2 == 0;
    const Colour tile = light ? Colour{100, 125, 85} : Colour{72, 92, 62};
    return Scale(tile, 0.8 + 0.35 * depth);
  }
  if (Inside(u, v, 0.08, 0.10, 0.34, 0.44)) {  // a window with a cross frame
    const bool frame = u < 0.095 || u >= 0.325 || v < 0.115 || v >= 0.425 || std::abs(u - 0.21) < 0.007 ||
                       std::abs(v - 0.27) < 0.009;
    if (frame) return {62, 70, 78};
    return Mix({238, 208, 150}, {205, 185, 140}, (v - 0.10) / 0.34);
  }
  if (Inside(u, v, 0.58, 0.30, 0.90, 0.65)) {  // a shelf of books
    const double shelf = (v - 0.30) / 0.35 * 4;
    if (shelf - std::floor(shelf) > 0.88) return {88, 118, 140};
    const int book = static_cast<int>(u * 90) + 7 * static_cast<int>(shelf);
    const Colour spines[] = {{140, 90, 50}, {60, 120, 70}, {170, 150, 110}, {110, 70, 40}, {90, 140, 120}};
    return Scale(spines[book % 5], 0.85 + 0.03 * (book % 4));
  }
  const double dx = u - 0.74;
  const double dy = (v - 0.15) * aspect;
  const double lamp = std::sqrt(dx * dx + dy * dy) / 0.06;
  const Colour wall = Mix({172, 152, 108}, {138, 124, 92}, v / kFloor);
  const double plaster = 6 * std::sin(u * 47 + 3 * std::sin(v * 13)) * std::cos(v * 29);
  const Colour textured = {wall.b + plaster, wall.g + plaster, wall.r + plaster};
  if (lamp < 1) return {150, 226, 236};
  if (lamp < 2.5) return Mix({150, 210, 220}, textured, (lamp - 1) / 1.5);
  return textured;
}

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

VirtualCameraScene::VirtualCameraScene(int width, int height, SceneStory story, int noiseAmplitude, int bytesPerPixel)
    : width_(width),
      height_(height),
      story_(story),
      bytesPerPixel_(bytesPerPixel == 4 ? 4 : 3),
      background_(static_cast<std::size_t>(width) * height * bytesPerPixel_),
      noiseAmplitude_(std::clamp(noiseAmplitude, 0, kMaxNoiseAmplitude)) {
  PaintBackground();
}

void VirtualCameraScene::SetNoiseAmplitude(int amplitude) {
  noiseAmplitude_ = std::clamp(amplitude, 0, kMaxNoiseAmplitude);
}

void VirtualCameraScene::PaintBackground() {
  const double aspect = static_cast<double>(height_) / width_;
  std::uint8_t* out = background_.data();
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x, out += bytesPerPixel_) {
      const Colour c = RoomAt((x + 0.5) / width_, (y + 0.5) / height_, aspect);
      out[0] = Level(c.b);
      out[1] = Level(c.g);
      out[2] = Level(c.r);
      // The unused byte of 32-bit pixels gets noise too, so it sits where noise cannot wrap it.
      if (bytesPerPixel_ == 4) out[3] = 128;
    }
  }
}

std::optional<int> VirtualCameraScene::ObjectCentreX(double seconds) const {
  // The seconds of each cycle in which the ball crosses from beyond one edge to beyond the other.
  double cycle = 10.0, from = 1.0, to = 3.0;
  switch (story_) {
    case SceneStory::kObject: break;
    case SceneStory::kLightSwitch: cycle = 4.0, from = 1.5, to = 2.5; break;
    case SceneStory::kSpecks: cycle = 4.0, from = 1.0, to = 2.0; break;
    case SceneStory::kStill:
    case SceneStory::kLightRamp: return std::nullopt;
  }
  const double phase = std::fmod(seconds, cycle);
  if (phase < from || phase >= to) return std::nullopt;
  const double radius = width_ / 10.0;
  return static_cast<int>(std::lround(-radius + (width_ + 2 * radius) * (phase - from) / (to - from)));
}

double VirtualCameraScene::LightAt(double seconds) const {
  if (story_ == SceneStory::kLightSwitch) {
    const double phase = std::fmod(seconds, 4.0);
    return phase >= 1.0 && phase < 3.0 ? 1.3 : 1.0;
  }
  if (story_ == SceneStory::kLightRamp) {
    const double phase = std::fmod(seconds, 8.0);
    return 1.0 - 0.4 * (phase < 4.0 ? phase / 4.0 : (8.0 - phase) / 4.0);
  }
  return 1.0;
}

void VirtualCameraScene::PaintObject(int centreX, std::uint8_t* out, std::size_t stride) const {
  const int radius = std::max(1, width_ / 10);
  const int centreY = height_ * 58 / 100;
  const int top = std::max(0, centreY - radius);
  const int bottom = std::min(height_ - 1, centreY + radius);
  const int left = std::max(0, centreX - radius);
  const int right = std::min(width_ - 1, centreX + radius);
  const double radiusSquared = static_cast<double>(radius) * radius;
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
    for (int x = left; x <= right; ++x) {
      const double dx = x - centreX;
      const double dy = y - centreY;
      const double d = (dx * dx + dy * dy) / radiusSquared;
      if (d > 1.0) continue;
      // Shaded like a ball lit from the upper left.
      const double hx = dx + 0.35 * radius;
      const double hy = dy + 0.35 * radius;
      const double highlight = std::max(0.0, 1.0 - (hx * hx + hy * hy) / (0.12 * radiusSquared));
      std::uint8_t* pixel = row + static_cast<std::size_t>(bytesPerPixel_) * x;
      pixel[0] = Level(40 - 20 * d + 90 * highlight);
      pixel[1] = Level(55 - 30 * d + 90 * highlight);
      pixel[2] = Level(235 - 70 * d + 10 * highlight);
    }
  }
}

void VirtualCameraScene::AddNoise(std::uint8_t* out, std::size_t stride) {
  const int amplitude = noiseAmplitude_;
  if (amplitude == 0) return;
  if (amplitude != tableAmplitude_) {
    // A random byte maps evenly onto -amplitude .. +amplitude, stored modulo 256 so that the
    // noise is a plain byte addition (the painted values never come near 0 or 255).
    for (int byte = 0; byte < 256; ++byte) {
      noiseTable_[byte] = static_cast<std::uint8_t>(byte * (2 * amplitude + 1) / 256 - amplitude);
    }
    tableAmplitude_ = amplitude;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel_) * width_;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
    for (std::size_t i = 0; i < rowBytes; i += 8) {
      const std::uint64_t bits = SplitMix64(random_);
      const std::size_t count = std::min<std::size_t>(8, rowBytes - i);
      for (std::size_t k = 0; k < count; ++k) {
        row[i + k] = static_cast<std::uint8_t>(row[i + k] + noiseTable_[(bits >> (8 * k)) & 0xFF]);
      }
    }
  }
}

// The whole picture, ball included, under another light; what gets brighter than the sensor
// takes is clipped, as a camera clips it.
void VirtualCameraScene::ApplyLight(double factor, std::uint8_t* out, std::size_t stride) const {
  std::array<std::uint8_t, 256> table;
  for (int value = 0; value < 256; ++value)
    table[value] = static_cast<std::uint8_t>(std::min(255L, std::lround(value * factor)));
  const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel_) * width_;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
    for (std::size_t i = 0; i < rowBytes; ++i) row[i] = table[row[i]];
  }
}

// New places every frame: 2 x 2 pixels of a colour far from the room's.
void VirtualCameraScene::PaintSpecks(std::uint8_t* out, std::size_t stride) {
  const int specks = width_ * height_ * 3 / 100 / 4;
  for (int i = 0; i < specks; ++i) {
    const std::uint64_t bits = SplitMix64(random_);
    const int x = static_cast<int>(bits % static_cast<std::uint64_t>(std::max(1, width_ - 1)));
    const int y = static_cast<int>((bits >> 32) % static_cast<std::uint64_t>(std::max(1, height_ - 1)));
    for (int dy = 0; dy < 2; ++dy) {
      std::uint8_t* pixel = out + static_cast<std::size_t>(y + dy) * stride + static_cast<std::size_t>(bytesPerPixel_) * x;
      for (int dx = 0; dx < 2; ++dx, pixel += bytesPerPixel_) {
        pixel[0] = 20;
        pixel[1] = 20;
        pixel[2] = 20;
      }
    }
  }
}

void VirtualCameraScene::Render(double seconds, std::uint8_t* out, std::size_t stride) {
  const std::size_t rowBytes = static_cast<std::size_t>(bytesPerPixel_) * width_;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(out + static_cast<std::size_t>(y) * stride, background_.data() + y * rowBytes, rowBytes);
  }
  if (const std::optional<int> centreX = ObjectCentreX(seconds)) PaintObject(*centreX, out, stride);
  if (story_ == SceneStory::kSpecks) PaintSpecks(out, stride);
  // Noise first: it may wrap only values that stay far from 0 and 255.
  AddNoise(out, stride);
  if (const double light = LightAt(seconds); light != 1.0) ApplyLight(light, out, stride);
}

}  // namespace capture
