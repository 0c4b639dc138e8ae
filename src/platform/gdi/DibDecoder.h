#pragma once
// BMP pixel data to an upright image, as the window system makes a device bitmap from a BMP.

#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/gdi/BmpStructures.h"

namespace gdi {

// Pictures larger than this are refused as damaged rather than allocated.
constexpr LONG kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;

// The picture that `bits` hold under `info`, as a Format_RGB32 image with row 0 at the top.
// Takes 1, 4, 8, 16, 24 and 32 bits per pixel, BI_RGB, BI_BITFIELDS (16 and 32 bits, masks in
// the first three entries), BI_RLE8 and BI_RLE4. Colour-table entries that are missing or
// beyond biClrUsed are black. Null for any other form, an absurd size, or bits too short for
// the picture; nothing beyond `bits` or `info.bmiColors` is ever read.
std::optional<QImage> DecodeDib(const BITMAPINFO& info, std::span<const BYTE> bits);

}  // namespace gdi
