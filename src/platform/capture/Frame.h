#pragma once
// One video frame as the capture service passes it around: B G R, or B G R and an unused byte,
// per pixel, rows top-down. Its bytes are read-only and shared, never copied: a camera's frame
// is GStreamer's own buffer, kept mapped for as long as anybody holds the frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/SavedFrameFile.h"

namespace capture {

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

// The largest width or height taken from a camera or a file; larger frames are refused before
// any size is computed from them.
inline constexpr int kLargestFrameSide = 16384;

// The bytes of a frame and whatever keeps them alive: a mapped GStreamer buffer, or plain
// memory. Copies share the same bytes.
class FramePixels {
 public:
  FramePixels() = default;
  explicit FramePixels(std::vector<std::uint8_t> bytes);
  // `size` bytes at `data`, valid for as long as `owner` lives.
  FramePixels(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Frame {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row, at least bytesPerPixel * width
  FramePixels pixels;  // the rows, top row first
  // The rate the camera delivers at, in frames per second; 0 / 1 when it does not say.
  int rateNumerator = 0;
  int rateDenominator = 1;
  // When the camera took it, in nanoseconds of GStreamer's system clock; 0 when unknown.
  std::uint64_t captureTime = 0;
  int bytesPerPixel = 3;  // 3: B G R; 4: B G R and an unused byte

  const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }
  // True when the sizes are positive and at most kLargestFrameSide, the pixel size is 3 or 4,
  // and every row lies within the pixels.
  bool IsWhole() const;
};

// Row `y` of a whole frame as B G R, 3 * width bytes at `out`.
void PackRowToBgr(const Frame& frame, int y, std::uint8_t* out);

// Writes a whole frame as an uncompressed 24-bit bottom-up BMP file and hands back what it
// wrote. Null when it cannot be written: no new file is left behind, a file of that name stays
// as it was, and `error`, when given, receives the errno of the step that failed (0 when there
// was no whole frame or no name).
std::shared_ptr<const SavedFrameFile> SaveFrameAsBmp(const Frame& frame, const std::string& fileName,
                                                     int* error = nullptr);

}  // namespace capture
