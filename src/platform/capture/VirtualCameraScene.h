#pragma once
// What the virtual camera films: a still, textured room with a little sensor noise and, when
// asked, a red ball of a fifth of the picture's width that crosses it for two seconds every ten
// seconds, or what a detector meets in real rooms: a light switched on and off, dusk, specks.
// Painting a frame allocates nothing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

// What happens in the room, in cycles of a few seconds so that tests see them soon.
enum class SceneStory {
  kStill,        // nothing
  kObject,       // the ball crosses during seconds 1 to 3 of every 10
  kLightSwitch,  // 30 % brighter during seconds 1 to 3 of every 4; the ball crosses in the
                 // bright light during seconds 1.5 to 2.5
  kLightRamp,    // 40 % darker and back in cycles of 8 s (dusk and dawn, 4 s each), no motion
  kSpecks,       // 2 x 2 specks over 3 % of the picture in every frame (rain, insects, leaves);
                 // the ball crosses during seconds 1 to 2 of every 4
};

class VirtualCameraScene {
 public:
  static constexpr int kMaxNoiseAmplitude = 5;

  // `bytesPerPixel`: 3 for B G R, 4 for B G R and an unused byte.
  VirtualCameraScene(int width, int height, SceneStory story, int noiseAmplitude, int bytesPerPixel = 3);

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
  // The factor of the light at `seconds`: 1 but while the story changes it.
  double LightAt(double seconds) const;

 private:
  void PaintBackground();
  void PaintObject(int centreX, std::uint8_t* out, std::size_t stride) const;
  void AddNoise(std::uint8_t* out, std::size_t stride);
  void ApplyLight(double factor, std::uint8_t* out, std::size_t stride) const;
  void PaintSpecks(std::uint8_t* out, std::size_t stride);

  const int width_;
  const int height_;
  const SceneStory story_;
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
