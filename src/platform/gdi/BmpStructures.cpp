#include "platform/gdi/BmpStructures.h"

#include <algorithm>
#include <iterator>

namespace {

WORD Word(std::span<const BYTE> bytes, std::size_t at) {
  return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

DWORD Dword(std::span<const BYTE> bytes, std::size_t at) {
  return static_cast<DWORD>(Word(bytes, at)) | (static_cast<DWORD>(Word(bytes, at + 2)) << 16);
}

LONG Long(std::span<const BYTE> bytes, std::size_t at) { return static_cast<LONG>(Dword(bytes, at)); }

}  // namespace

std::optional<BITMAPFILEHEADER> BITMAPFILEHEADER::Read(std::span<const BYTE> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  BITMAPFILEHEADER header;
  header.bfType = Word(bytes, 0);
  header.bfSize = Dword(bytes, 2);
  header.bfReserved1 = Word(bytes, 6);
  header.bfReserved2 = Word(bytes, 8);
  header.bfOffBits = Dword(bytes, 10);
  return header;
}

std::optional<BITMAPINFOHEADER> BITMAPINFOHEADER::Read(std::span<const BYTE> bytes) {
  if (bytes.size() < kSize) return std::nullopt;
  BITMAPINFOHEADER header;
  header.biSize = Dword(bytes, 0);
  header.biWidth = Long(bytes, 4);
  header.biHeight = Long(bytes, 8);
  header.biPlanes = Word(bytes, 12);
  header.biBitCount = Word(bytes, 14);
  header.biCompression = Dword(bytes, 16);
  header.biSizeImage = Dword(bytes, 20);
  header.biXPelsPerMeter = Long(bytes, 24);
  header.biYPelsPerMeter = Long(bytes, 28);
  header.biClrUsed = Dword(bytes, 32);
  header.biClrImportant = Dword(bytes, 36);
  return header;
}

namespace {

// BITMAPCOREHEADER: bcSize, then bcWidth, bcHeight, bcPlanes and bcBitCount as 16-bit values.
constexpr DWORD kCoreHeaderSize = 12;
// OS/2 2.x: the 40-byte fields, then usUnits, usReserved, usRecording, usRendering, cSize1,
// cSize2, ulColorEncoding and ulIdentifier. Its compression 3 is Huffman 1D, 4 is RLE24.
// A header cut short ends after one of the fields from biBitCount on (52 and 56 are taken by
// the Windows versions).
constexpr DWORD kOs2HeaderSizes[] = {16, 20, 24, 28, 32, 36, 42, 44, 46, 48, 60, 64};
constexpr std::size_t kOs2RecordingAt = 44;       // 0: rows bottom first, the only one defined
constexpr std::size_t kOs2ColourEncodingAt = 56;  // 0: RGB, the only one defined
constexpr DWORD kOs2Huffman = 3;
// BITMAPV2INFOHEADER (52), V3 (56), V4 (108), V5 (124): the masks at 40, 44 and 48.
constexpr std::size_t kMasksAt = 40;
constexpr DWORD kWindowsHeaderSizesWithMasks[] = {52, 56, 108, 124};

// The 40-byte fields that a header cut after `size` bytes holds, the others 0.
BITMAPINFOHEADER ReadFieldsWithin(std::span<const BYTE> bytes, DWORD size) {
  BYTE whole[BITMAPINFOHEADER::kSize] = {};
  std::copy_n(bytes.begin(), std::min<std::size_t>(size, sizeof whole), whole);
  BITMAPINFOHEADER header = *BITMAPINFOHEADER::Read(whole);
  // A field cut in two is not there.
  if (size < 20) header.biCompression = BI_RGB;
  if (size < 24) header.biSizeImage = 0;
  if (size < 28) header.biXPelsPerMeter = 0;
  if (size < 32) header.biYPelsPerMeter = 0;
  if (size < 36) header.biClrUsed = 0;
  if (size < 40) header.biClrImportant = 0;
  return header;
}

}  // namespace

std::optional<InfoHeaderOfAnyVersion> InfoHeaderOfAnyVersion::Read(std::span<const BYTE> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const DWORD size = Dword(bytes, 0);
  if (bytes.size() < size) return std::nullopt;
  InfoHeaderOfAnyVersion read;
  if (size == kCoreHeaderSize) {
    read.header.biSize = size;
    read.header.biWidth = Word(bytes, 4);
    read.header.biHeight = Word(bytes, 6);
    read.header.biPlanes = Word(bytes, 8);
    read.header.biBitCount = Word(bytes, 10);
    read.colourEntrySize = 3;
    return read;
  }
  if (size == BITMAPINFOHEADER::kSize) {
    read.header = *BITMAPINFOHEADER::Read(bytes);
    return read;
  }
  if (std::ranges::find(kWindowsHeaderSizesWithMasks, size) != std::end(kWindowsHeaderSizesWithMasks)) {
    read.header = *BITMAPINFOHEADER::Read(bytes);
    read.masks = {Dword(bytes, kMasksAt), Dword(bytes, kMasksAt + 4), Dword(bytes, kMasksAt + 8)};
    return read;
  }
  if (std::ranges::find(kOs2HeaderSizes, size) == std::end(kOs2HeaderSizes)) return std::nullopt;
  read.header = ReadFieldsWithin(bytes, size);
  if (read.header.biCompression >= kOs2Huffman) return std::nullopt;
  if (size >= kOs2RecordingAt + 2 && Word(bytes, kOs2RecordingAt) != 0) return std::nullopt;
  if (size >= kOs2ColourEncodingAt + 4 && Dword(bytes, kOs2ColourEncodingAt) != 0) return std::nullopt;
  return read;
}

std::optional<BITMAPINFO> BITMAPINFO::Read(std::span<const BYTE> bytes) {
  const auto header = BITMAPINFOHEADER::Read(bytes);
  if (!header) return std::nullopt;
  BITMAPINFO info{*header, {}};
  const auto entries = bytes.subspan(BITMAPINFOHEADER::kSize);
  info.bmiColors.reserve(entries.size() / 4);
  for (std::size_t at = 0; at + 4 <= entries.size(); at += 4) {
    info.bmiColors.push_back({entries[at], entries[at + 1], entries[at + 2], entries[at + 3]});
  }
  return info;
}
