#pragma once
// Small BMP files for the display tests, every header field free, and the display picture
// put back to its state at program start.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>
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
  std::uint32_t infoSize = 40;  // biSize
  // How long the information header written is: infoSize unless set. 12 writes the OS/2 1.x
  // core header with its 16-bit sides; other sizes cut the 40-byte fields or add the colour
  // masks (52 and more) and zeros after them.
  std::optional<std::uint32_t> writtenInfoSize;
  std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};  // red, green, blue, alpha
  // The entries right after the header (colour table, bit-field masks), each 0x00RRGGBB,
  // stored blue, green, red and, but after the 12-byte header, 0.
  std::vector<std::uint32_t> entries;
  std::string gap;  // between the entries and the pixels
  std::string pixels;
  std::string trailer;  // after the pixels
  // bfOffBits. Unless set it is deliberately wrong, inside the headers.
  std::optional<std::uint32_t> pixelOffset;

  std::uint32_t TruePixelOffset() const {
    return static_cast<std::uint32_t>(14 + Info().size() + gap.size());
  }

  // The whole file.
  std::string Bytes() const {
    const std::string info = Info();
    std::string file = "BM";
    Put(file, static_cast<std::uint32_t>(14 + info.size() + gap.size() + pixels.size() + trailer.size()), 4);
    Put(file, 0, 4);
    Put(file, pixelOffset.value_or(7), 4);
    return file + info + gap + pixels + trailer;
  }

  // The information header and the entries after it.
  std::string Info() const {
    const std::uint32_t size = writtenInfoSize.value_or(infoSize);
    std::string info;
    Put(info, infoSize, 4);
    if (size == 12) {
      Put(info, static_cast<std::uint32_t>(width), 2);
      Put(info, static_cast<std::uint32_t>(height), 2);
      Put(info, planes, 2);
      Put(info, bitCount, 2);
      for (std::uint32_t entry : entries) Put(info, entry, 3);
      return info;
    }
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
    if (size == 52 || size == 56 || size == 108 || size == 124) {
      for (int i = 0; i < (size == 52 ? 3 : 4); ++i) Put(info, masks[i], 4);
    }
    info.resize(size, '\0');
    for (std::uint32_t entry : entries) Put(info, entry, 4);
    return info;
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
