#pragma once
// One video frame as the capture service passes it around: 24-bit BGR, rows top-down.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, at least bytesPerPixel * width
  std::vector<std::uint8_t> pixels;  // stride * height bytes, B G R per pixel, top row first
  // The rate the camera delivers at, in frames per second; 0 / 1 when it does not say.
  int rateNumerator = 0;
  int rateDenominator = 1;
  // When the camera took it, in nanoseconds of GStreamer's system clock; 0 when unknown.
  std::uint64_t captureTime = 0;
  int bytesPerPixel = 3;  // 3: B G R; 4: B G R and an unused byte

  const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
};

// Writes the frame as an uncompressed 24-bit bottom-up BMP file. False (and no file left
// behind) when it cannot be written.
bool SaveFrameAsBmp(const Frame& frame, const std::string& fileName);

}  // namespace capture
