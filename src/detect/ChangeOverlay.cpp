/*
 * Builds a grid with one mark per cell of the area and passes it to the video capture to draw.
 * Begin() must come before Show(), since it sets the size and the outline from which each later
 * grid starts. End() takes the drawing away.
 */
#include "detect/ChangeOverlay.h"

#include <algorithm>

#include "capture/VideoCapture.h"

ChangeOverlay changeOverlay;

void ChangeOverlay::Begin(const AreaMask& mask) {
  width_ = mask.width;
  height_ = mask.height;
  outline_.assign(static_cast<std::size_t>(mask.CellCount()), kNoMark);
  const BYTE* cells = mask.cells.get();
  // Places outside the picture count as unselected; the bounds are tested before the cell is read.
  const auto selected = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && cells[static_cast<std::size_t>(y) * width_ + x] != 0;
  };
  // A selected cell with an unselected neighbour, or on the picture's edge, is on the outline.
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (!selected(x, y)) continue;
      if (!selected(x - 1, y) || !selected(x + 1, y) || !selected(x, y - 1) || !selected(x, y + 1))
        outline_[static_cast<std::size_t>(y) * width_ + x] = kOutlineMark;
    }
  }
  marks_ = outline_;
  Draw();
}

void ChangeOverlay::Show(const std::vector<PixelRun>& changed) {
  // Starting from the outline wipes the previous test's changed pixels.
  marks_ = outline_;
  for (const PixelRun& run : changed) {
    // Runs of another picture size than the area's are not drawn.
    if (run.row < 0 || run.row >= height_ || run.first < 0 || run.end > width_) continue;
    BYTE* row = marks_.data() + static_cast<std::size_t>(run.row) * width_;
    // `end` is exclusive: a run from 318 to 320 marks 318 and 319. Outline cells keep their mark
    // even where they changed.
    for (int x = run.first; x < run.end; ++x)
      if (row[x] == kNoMark) row[x] = kChangedMark;
  }
  Draw();
}

void ChangeOverlay::End() {
  if (!drawn_) return;
  drawn_ = false;
  videoCapture.ShowChangeOverlay(nullptr, 0, 0);
}

void ChangeOverlay::Draw() {
  drawn_ = true;
  videoCapture.ShowChangeOverlay(marks_.data(), width_, height_);
}
