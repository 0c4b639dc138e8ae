#pragma once
// The run-length encoded forms of BMP pixel data, BI_RLE8 and BI_RLE4.

#include <QImage>
#include <array>
#include <span>

#include "platform/WindowsTypes.h"

namespace gdi {

using ColourTable = std::array<QRgb, 256>;

// Decodes `stream` into `image` (Format_RGB32, already cleared): 8 or 4 bits per index, rows
// bottom first. Runs beyond a row's end and deltas beyond the picture are clipped. False when
// the stream ends before its end-of-bitmap escape while rows remain to be filled.
bool DecodeRle(std::span<const BYTE> stream, int bitsPerIndex, const ColourTable& colours, QImage& image);

}  // namespace gdi
