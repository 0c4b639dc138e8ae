#include "platform/gdi/BmpStructures.h"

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
