#pragma once
// Which pixels of the camera picture take part in motion detection: one byte per pixel,
// nonzero meaning selected, kept in "MASK.BIN" in the working directory.

#include <cstdint>
#include <memory>

#include "platform/WindowsTypes.h"

struct AreaMask {
  std::int16_t width = 0;   // cells per row
  std::int16_t height = 0;  // rows; row 0 is the top of the picture
  // Cell of row r, column c at r * width + c. Holds exactly CellCount() bytes, or is null.
  std::unique_ptr<BYTE[]> cells;

  // width * height as signed 32-bit numbers; a product of zero or less gives 0.
  [[nodiscard]] std::int32_t CellCount() const;
};

// The program's one mask.
extern AreaMask areaMask;

// Writes the mask to "MASK.BIN" in place of the old file; a failed save leaves the old file
// whole and says nothing.
void SaveAreaMask();
// Takes the mask from "MASK.BIN". A file that cannot be opened, whose header is cut short,
// negative, or larger than any camera picture, gives CreateAreaMask() instead; cells missing
// at the end of the file are unselected.
void LoadAreaMask();
// An unselected mask of the capture device's current picture size, saved at once.
void CreateAreaMask();
// The same for a given size.
void CreateAreaMaskOfSize(std::int16_t width, std::int16_t height);
// An unselected mask of the given size in memory only; the file keeps what was saved last.
void ClearAreaMask(std::int16_t width, std::int16_t height);
[[nodiscard]] std::int32_t CountSelectedCells();
