#pragma once
// What the virtual camera films: a still, textured room with a little sensor noise and, when
// asked, a red ball of a fifth of the picture's width that crosses it for two seconds every ten
// seconds. Painting a frame allocates nothing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

class VirtualCameraScene {
 public:
  static constexpr int kMaxNoiseAmplitude = 5;

  // `bytesPerPixel`: 3 for B G R, 4 for B G R and an unused byte.
  VirtualCameraScene(int width, int height, bool withObject, int noiseAmplitude, int bytesPerPixel = 3);

  // Noise of up to +-amplitude per colour value (0 to kMaxNoiseAmplitude). Safe to call while
  // another thread renders.
  void SetNoiseAmplitude(int amplitude);

  // Paints the picture `seconds` after the camera connected into `out`: B G R (and the unused
  // byte) per pixel, top row first, rows `stride` bytes apart (at least bytesPerPixel * width).
  void Render(double seconds, std::uint8_t* out, std::size_t stride);

  // The ball's centre column at `seconds`, or nothing while it is away: it is away during the
  // first second of every ten and crosses from beyond the left edge to beyond the right edge
  // during the next two.
  std::optional<int> ObjectCentreX(double seconds) const;

 private:
  void PaintBackground();
  void PaintObject(int centreX, std::uint8_t* out, std::size_t stride) const;
  void AddNoise(std::uint8_t* out, std::size_t stride);

  const int width_;
  const int height_;
  const bool withObject_;
  const int bytesPerPixel_;
  std::vector<std::uint8_t> background_;  // bytesPerPixel * width bytes per row, no padding
  std::atomic<int> noiseAmplitude_;
  // Owned by the rendering thread: the noise values for the amplitude last rendered, indexed
  // by a random byte, and the random generator's state.
  int tableAmplitude_ = -1;
  std::array<std::uint8_t, 256> noiseTable_{};
  std::uint64_t random_ = 0x9E3779B97F4A7C15u;
};

}  // namespace capture
