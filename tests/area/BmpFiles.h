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
#include "fixtures/BmpFile.h"

namespace area_testing {

using BmpFile = fixtures::BmpFile;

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
