#include "detect/ChangeOverlay.h"

#include <algorithm>

#include "capture/VideoCapture.h"

ChangeOverlay changeOverlay;

void ChangeOverlay::Begin(const AreaMask& mask) {
  width_ = mask.width;
  height_ = mask.height;
  outline_.assign(static_cast<std::size_t>(mask.CellCount()), kNoMark);
  const BYTE* cells = mask.cells.get();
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

void ChangeOverlay::Show(const std::vector<BYTE>& changed) {
  marks_ = outline_;
  if (changed.size() == marks_.size()) {
    for (std::size_t i = 0; i < marks_.size(); ++i)
      if (changed[i] && marks_[i] == kNoMark) marks_[i] = kChangedMark;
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
