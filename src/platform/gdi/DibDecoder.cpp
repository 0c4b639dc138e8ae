/*
 * Decodes a DIB's information block and pixel bytes into an upright RGB32 image. DecodeDib first
 * refuses unknown forms and sizes out of range, so the later steps can count on positive sides and
 * a bit count that suits the compression. Uncompressed data go through DecodeRows with a pixel
 * rule chosen by bit count; run-length data go to DecodeRle. Any failure gives an empty result,
 * never a partly decoded picture.
 */
#include "platform/gdi/DibDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/gdi/DibRle.h"

namespace gdi {

namespace {

struct Geometry {
  int width = 0;
  int height = 0;
  bool topDown = false;
};

std::optional<Geometry> CheckedGeometry(const BITMAPINFOHEADER& header) {
  // In 64 bits the height -2147483648 has a positive counterpart, which a 32-bit LONG could not
  // hold.
  const std::int64_t width = header.biWidth;
  const std::int64_t height = std::abs(std::int64_t{header.biHeight});
  if (width <= 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      width * height > kMaxPicturePixels) {
    return std::nullopt;
  }
  return Geometry{static_cast<int>(width), static_cast<int>(height), header.biHeight < 0};
}

// Accepts only pairs of compression and bit count that the decoders have a rule for; their switch
// on the bit count has no default and depends on this.
bool IsKnownForm(const BITMAPINFOHEADER& header) {
  const WORD bits = header.biBitCount;
  switch (header.biCompression) {
    case BI_RGB:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case BI_BITFIELDS:
      return bits == 16 || bits == 32;
    // Compressed pictures are always stored bottom row first.
    case BI_RLE8:
      return bits == 8 && header.biHeight > 0;
    case BI_RLE4:
      return bits == 4 && header.biHeight > 0;
    default:
      return false;
  }
}

// The colour table of an indexed picture: biClrUsed entries (all 2^bits when 0, never more),
// black where the block holds no entry.
ColourTable ColoursOf(const BITMAPINFO& info) {
  ColourTable colours;
  colours.fill(qRgb(0, 0, 0));
  // Callers arrive here with 1, 4 or 8 bits only, so this is 2, 16 or 256.
  const DWORD most = DWORD{1} << info.bmiHeader.biBitCount;
  const DWORD used = info.bmiHeader.biClrUsed == 0 ? most : std::min(info.bmiHeader.biClrUsed, most);
  const std::size_t count = std::min<std::size_t>(used, info.bmiColors.size());
  for (std::size_t i = 0; i < count; ++i) {
    const RGBQUAD& entry = info.bmiColors[i];
    colours[i] = qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
  }
  return colours;
}

// One colour of a packed pixel, picked by its mask and scaled to 0..255.
class Channel {
 public:
  // Null for a mask whose bits are not contiguous. A zero mask gives 0 always.
  static std::optional<Channel> FromMask(DWORD mask) {
    // A zero mask returns this default channel, whose largest_ of 0 makes Of answer 0.
    Channel channel;
    if (mask == 0) return channel;
    channel.mask_ = mask;
    channel.shift_ = std::countr_zero(mask);
    channel.largest_ = mask >> channel.shift_;
    // A solid run of ones shares no bit with its successor: 0x1F & 0x20 is 0. A gap leaves some:
    // 0x1D & 0x1E is 0x1C, so that mask is refused.
    if ((channel.largest_ & (channel.largest_ + 1)) != 0) return std::nullopt;
    channel.bits_ = std::popcount(channel.largest_);
    return channel;
  }

  int Of(DWORD pixel) const {
    const DWORD value = (pixel & mask_) >> shift_;
    // Wide channels keep their top 8 bits, so 1023 of 10 bits becomes 255. It also leaves at most
    // 7 bits for the multiplication below, which then stays small.
    if (bits_ >= 8) return static_cast<int>(value >> (bits_ - 8));
    // Guards the division below against a zero mask.
    if (largest_ == 0) return 0;
    // Scales with rounding, so the largest value reaches exactly 255. For 5 bits, 16 gives (4080 +
    // 15) / 31 = 132 and 31 gives 255.
    return static_cast<int>((value * 255 + largest_ / 2) / largest_);
  }

 private:
  DWORD mask_ = 0;
  int shift_ = 0;
  DWORD largest_ = 0;
  int bits_ = 0;
};

struct Masks {
  Channel red;
  Channel green;
  Channel blue;

  QRgb Of(DWORD pixel) const { return qRgb(red.Of(pixel), green.Of(pixel), blue.Of(pixel)); }
};

// BI_BITFIELDS masks are the first three entries; BI_RGB 16-bit pixels are 5-5-5.
std::optional<Masks> MasksOf(const BITMAPINFO& info) {
  DWORD red = 0x7C00, green = 0x03E0, blue = 0x001F;
  if (info.bmiHeader.biCompression == BI_BITFIELDS) {
    // Without all three masks the pixels cannot be interpreted, so the picture is refused.
    if (info.bmiColors.size() < 3) return std::nullopt;
    red = ValueOf(info.bmiColors[0]);
    green = ValueOf(info.bmiColors[1]);
    blue = ValueOf(info.bmiColors[2]);
  }
  const auto r = Channel::FromMask(red), g = Channel::FromMask(green), b = Channel::FromMask(blue);
  if (!r || !g || !b) return std::nullopt;
  return Masks{*r, *g, *b};
}

// Walks the rows of uncompressed pixel data in stored order; `colourAt(row, x)` is the rule
// for one pixel of this size.
template <class PixelRule>
void DecodeRows(std::span<const BYTE> bits, std::size_t stride, const Geometry& geometry, QImage& image,
                PixelRule colourAt) {
  for (int row = 0; row < geometry.height; ++row) {
    const BYTE* source = bits.data() + static_cast<std::size_t>(row) * stride;
    auto* target = reinterpret_cast<QRgb*>(image.scanLine(geometry.topDown ? row : geometry.height - 1 - row));
    for (int x = 0; x < geometry.width; ++x) target[x] = colourAt(source, x);
  }
}

DWORD Word16(const BYTE* at) { return static_cast<DWORD>(at[0] | (at[1] << 8)); }
// The upper half is shifted as an unsigned DWORD, so a set top bit does not overflow a signed int.
DWORD Word32(const BYTE* at) { return Word16(at) | (Word16(at + 2) << 16); }

std::optional<QImage> DecodeUncompressed(const BITMAPINFO& info, std::span<const BYTE> bits,
                                         const Geometry& geometry) {
  const WORD bitCount = info.bmiHeader.biBitCount;
  // Rows are padded to whole 32-bit words.
  const std::uint64_t stride = (static_cast<std::uint64_t>(geometry.width) * bitCount + 31) / 32 * 4;
  // At 24 bits and width 5, a row has 120 bits, which round up to 4 words or 16 bytes. Every row
  // must be present in full, the last one's padding included, so DecodeRows needs no bounds
  // checks; surplus bytes are ignored.
  if (stride * static_cast<std::uint64_t>(geometry.height) > bits.size()) return std::nullopt;
  std::optional<Masks> masks;
  if (bitCount == 16 || (bitCount == 32 && info.bmiHeader.biCompression == BI_BITFIELDS)) {
    masks = MasksOf(info);
    if (!masks) return std::nullopt;
  }
  QImage image(geometry.width, geometry.height, QImage::Format_RGB32);
  // QImage comes back null when its memory cannot be allocated.
  if (image.isNull()) return std::nullopt;
  // The table is built only for indexed pictures; at 32 bits the shift in ColoursOf would be as
  // wide as its type.
  const ColourTable colours = bitCount <= 8 ? ColoursOf(info) : ColourTable{};
  switch (bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      DecodeRows(bits, stride, geometry, image,
                 [&](const BYTE* row, int x) { return colours[(row[x >> 3] >> (7 - (x & 7))) & 0x01]; });
      break;
    case 4:
      // Even columns take the high half of the byte and odd ones the low half, so x = 5 reads the
      // low half of byte 2.
      DecodeRows(bits, stride, geometry, image,
                 [&](const BYTE* row, int x) { return colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; });
      break;
    case 8:
      DecodeRows(bits, stride, geometry, image, [&](const BYTE* row, int x) { return colours[row[x]]; });
      break;
    case 16:
      DecodeRows(bits, stride, geometry, image,
                 [&](const BYTE* row, int x) { return masks->Of(Word16(row + 2 * x)); });
      break;
    case 24:
      DecodeRows(bits, stride, geometry, image, [](const BYTE* row, int x) {
        const BYTE* pixel = row + 3 * x;
        return qRgb(pixel[2], pixel[1], pixel[0]);
      });
      break;
    case 32:
      // Masks were read for 32 bits only under BI_BITFIELDS, so their presence tells the two
      // layouts apart.
      if (masks) {
        DecodeRows(bits, stride, geometry, image,
                   [&](const BYTE* row, int x) { return masks->Of(Word32(row + 4 * x)); });
      } else {
        // Blue, green, red, and a fourth byte that a device picture has no use for.
        DecodeRows(bits, stride, geometry, image, [](const BYTE* row, int x) {
          const BYTE* pixel = row + 4 * x;
          return qRgb(pixel[2], pixel[1], pixel[0]);
        });
      }
      break;
  }
  return image;
}

std::optional<QImage> DecodeCompressed(const BITMAPINFO& info, std::span<const BYTE> bits, const Geometry& geometry) {
  QImage image(geometry.width, geometry.height, QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  // Pixels that the stream skips stay black.
  image.fill(qRgb(0, 0, 0));
  // A refused stream discards the whole image, including rows already written.
  if (!DecodeRle(bits, info.bmiHeader.biBitCount, ColoursOf(info), image)) return std::nullopt;
  return image;
}

}  // namespace

std::optional<QImage> DecodeDib(const BITMAPINFO& info, std::span<const BYTE> bits) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (header.biPlanes != 1 || !IsKnownForm(header)) return std::nullopt;
  const auto geometry = CheckedGeometry(header);
  if (!geometry) return std::nullopt;
  const bool compressed = header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4;
  return compressed ? DecodeCompressed(info, bits, *geometry) : DecodeUncompressed(info, bits, *geometry);
}

}  // namespace gdi
