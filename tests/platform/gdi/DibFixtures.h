#pragma once
// Tiny BMP pictures for the tests: information blocks, and decoding from an exactly sized
// copy of the pixel bytes, so that the sanitizer catches any read past their end.

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/BmpStructures.h"
#include "platform/gdi/DibDecoder.h"

using Bytes = std::vector<std::uint8_t>;

inline RGBQUAD Quad(QRgb colour) {
  return {static_cast<BYTE>(qBlue(colour)), static_cast<BYTE>(qGreen(colour)), static_cast<BYTE>(qRed(colour)), 0};
}

inline BITMAPINFO Info(LONG width, LONG height, WORD bitCount, DWORD compression = BI_RGB,
                       std::vector<RGBQUAD> colours = {}, DWORD coloursUsed = 0) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = bitCount;
  info.bmiHeader.biCompression = compression;
  info.bmiHeader.biClrUsed = coloursUsed;
  info.bmiColors = std::move(colours);
  return info;
}

inline std::vector<RGBQUAD> Masks(DWORD red, DWORD green, DWORD blue) {
  return {RgbQuadOf(red), RgbQuadOf(green), RgbQuadOf(blue)};
}

inline std::optional<QImage> Decode(const BITMAPINFO& info, const Bytes& bits) {
  const auto exact = std::make_unique<BYTE[]>(bits.size());
  std::copy(bits.begin(), bits.end(), exact.get());
  return gdi::DecodeDib(info, {exact.get(), bits.size()});
}

// The image's pixels, top row first.
inline std::vector<QRgb> PixelsOf(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  }
  return pixels;
}
