#include "platform/gdi/DibRle.h"

#include <algorithm>

namespace gdi {

namespace {

// Escapes: a pair whose count byte is 0.
constexpr BYTE kEndOfLine = 0;
constexpr BYTE kEndOfBitmap = 1;
constexpr BYTE kDelta = 2;

// The position of the next pixel, x clamped to the row end (pixels past it are dropped) and
// y counted from the bottom row.
class Cursor {
 public:
  Cursor(const ColourTable& colours, QImage& image) : colours_(colours), image_(image) {}

  bool Done() const { return y_ >= image_.height(); }
  void Put(BYTE index) {
    if (x_ < image_.width()) {
      reinterpret_cast<QRgb*>(image_.scanLine(image_.height() - 1 - y_))[x_] = colours_[index];
      ++x_;
    }
  }
  void NextLine() {
    x_ = 0;
    ++y_;
  }
  void Move(int right, int up) {
    x_ = std::min(x_ + right, image_.width());
    y_ = std::min(y_ + up, image_.height());
  }

 private:
  const ColourTable& colours_;
  QImage& image_;
  int x_ = 0;
  int y_ = 0;
};

// Index k of a run of packed indices (two per byte, high nibble first, for 4 bits).
BYTE PackedIndex(std::span<const BYTE> packed, int bitsPerIndex, std::size_t k) {
  if (bitsPerIndex == 8) return packed[k];
  const BYTE pair = packed[k / 2];
  return k % 2 == 0 ? static_cast<BYTE>(pair >> 4) : static_cast<BYTE>(pair & 0x0F);
}

}  // namespace

bool DecodeRle(std::span<const BYTE> stream, int bitsPerIndex, const ColourTable& colours, QImage& image) {
  Cursor cursor(colours, image);
  std::size_t at = 0;
  while (!cursor.Done()) {
    if (stream.size() - at < 2) return false;
    const BYTE count = stream[at];
    const BYTE value = stream[at + 1];
    at += 2;
    if (count > 0) {
      // Encoded run: the one index (8 bits) or the two alternating indices (4 bits) of `value`.
      const BYTE first = bitsPerIndex == 8 ? value : static_cast<BYTE>(value >> 4);
      const BYTE second = bitsPerIndex == 8 ? value : static_cast<BYTE>(value & 0x0F);
      for (std::size_t k = 0; k < count; ++k) cursor.Put(k % 2 == 0 ? first : second);
    } else if (value == kEndOfLine) {
      cursor.NextLine();
    } else if (value == kEndOfBitmap) {
      return true;
    } else if (value == kDelta) {
      if (stream.size() - at < 2) return false;
      cursor.Move(stream[at], stream[at + 1]);
      at += 2;
    } else {
      // Absolute run of `value` indices, padded to a 16-bit boundary.
      const std::size_t bytes = bitsPerIndex == 8 ? value : (value + 1u) / 2;
      if (stream.size() - at < bytes) return false;
      const auto packed = stream.subspan(at, bytes);
      for (std::size_t k = 0; k < value; ++k) cursor.Put(PackedIndex(packed, bitsPerIndex, k));
      at += std::min(bytes + bytes % 2, stream.size() - at);
    }
  }
  return true;
}

}  // namespace gdi
