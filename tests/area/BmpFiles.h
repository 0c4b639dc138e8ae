#pragma once
// Small BMP files for the display tests, every header field free, and the display picture
// put back to its state at program start.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "area/DisplayPicture.h"

namespace area_testing {

struct BmpFile {
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t infoSize = 40;  // biSize, which the reader does not consult
  // The 4-byte entries right after the first 40 header bytes (colour table, bit-field masks),
  // each 0x00RRGGBB, stored blue, green, red, 0.
  std::vector<std::uint32_t> entries;
  std::string pixels;

  // The whole file. The file header's pixel-data offset is deliberately wrong: it is ignored.
  std::string Bytes() const {
    std::string info;
    Put(info, infoSize, 4);
    Put(info, static_cast<std::uint32_t>(width), 4);
    Put(info, static_cast<std::uint32_t>(height), 4);
    Put(info, planes, 2);
    Put(info, bitCount, 2);
    Put(info, compression, 4);
    Put(info, static_cast<std::uint32_t>(pixels.size()), 4);
    Put(info, 2835, 4);
    Put(info, 2835, 4);
    Put(info, coloursUsed, 4);
    Put(info, 0, 4);
    for (std::uint32_t entry : entries) Put(info, entry, 4);
    std::string file = "BM";
    Put(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, 7, 4);
    return file + info + pixels;
  }

  static void Put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  }
};

// The table entry i of a recognisable colour table: every entry differs in all three colours.
inline std::uint32_t TableColour(std::uint32_t i) {
  return ((i * 7 + 1) & 0xFF) << 16 | ((i * 13 + 2) & 0xFF) << 8 | ((i * 29 + 3) & 0xFF);
}
inline std::vector<std::uint32_t> Table(std::uint32_t count) {
  std::vector<std::uint32_t> table;
  for (std::uint32_t i = 0; i < count; ++i) table.push_back(TableColour(i));
  return table;
}

// A 24-bit bottom-up picture of one colour.
inline BmpFile Plain24(int width, int height, QRgb colour) {
  BmpFile file;
  file.width = width;
  file.height = height;
  std::string row;
  for (int x = 0; x < width; ++x) row += {static_cast<char>(qBlue(colour)), static_cast<char>(qGreen(colour)),
                                          static_cast<char>(qRed(colour))};
  row.resize((row.size() + 3) / 4 * 4, '\0');
  for (int y = 0; y < height; ++y) file.pixels += row;
  return file;
}

inline void ForgetDisplayPicture() {
  displayPicture.bitmap.DeleteObject();
  displayPicture.palette.DeleteObject();
  displayPicture.memoryDC.DeleteDC();
}

// What the window shows, its controls and drawings included.
inline QImage Shown(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline QRgb Background(const QWidget& window) { return window.palette().color(window.backgroundRole()).rgb(); }

}  // namespace area_testing
