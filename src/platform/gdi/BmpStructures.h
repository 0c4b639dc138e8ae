#pragma once
// The structures of a BMP file and their reading from the file's bytes (all values
// little-endian there, whatever the machine).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/WindowsTypes.h"
#include "platform/gdi/GdiTypes.h"

// biCompression
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPFILEHEADER {
  static constexpr std::size_t kSize = 14;

  WORD bfType = 0;  // "BM", 0x4D42
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;

  // Null when fewer than kSize bytes are given.
  static std::optional<BITMAPFILEHEADER> Read(std::span<const BYTE> bytes);
};

struct BITMAPINFOHEADER {
  static constexpr std::size_t kSize = 40;

  DWORD biSize = kSize;
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: bottom row first; negative: top row first
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = BI_RGB;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;

  // Null when fewer than kSize bytes are given. biSize is read but not obeyed: these are the
  // first 40 bytes of any of the longer header versions too.
  static std::optional<BITMAPINFOHEADER> Read(std::span<const BYTE> bytes);
};

// An information header of any version, as the 40-byte one says the same. The versions are
// told apart by their size: 12 is the OS/2 1.x core header (16-bit sides, 3-byte colour
// entries); 40 is Windows' own; 52 and 56 add the colour masks, 108 (V4) and 124 (V5) colour
// space data besides; 16 to 64 bytes otherwise are the OS/2 2.x header, which may end after
// any of its fields from the bit count on.
struct InfoHeaderOfAnyVersion {
  BITMAPINFOHEADER header;  // biSize is the version's size; fields the version lacks are 0
  std::size_t colourEntrySize = 4;
  // Red, green and blue, from the Windows headers of 52 bytes and more.
  std::optional<std::array<DWORD, 3>> masks;

  // Null for a size of no known version, too few bytes for it, or a form of OS/2 2.x that
  // Windows has not: Huffman or 24-bit run-length pixels, top-down recording, other colour
  // encodings.
  static std::optional<InfoHeaderOfAnyVersion> Read(std::span<const BYTE> bytes);
};

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// An entry read as the 32-bit value it is stored as (a BI_BITFIELDS mask), and back.
constexpr DWORD ValueOf(RGBQUAD entry) {
  return static_cast<DWORD>(entry.rgbBlue) | (static_cast<DWORD>(entry.rgbGreen) << 8) |
         (static_cast<DWORD>(entry.rgbRed) << 16) | (static_cast<DWORD>(entry.rgbReserved) << 24);
}
constexpr RGBQUAD RgbQuadOf(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

// The information block: the header and the 4-byte entries after it, which are the colour
// table or, for BI_BITFIELDS, the red, green and blue masks (then an optional table).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  std::vector<RGBQUAD> bmiColors;

  // The header from the first 40 bytes, and one entry for every whole 4 bytes after them.
  // Null when the header does not fit.
  static std::optional<BITMAPINFO> Read(std::span<const BYTE> bytes);
};
