#include "area/AreaPainting.h"

#include <algorithm>
#include <cstdint>

#include "area/AreaMask.h"

AreaPainting areaPainting;

namespace {

struct BrushBlock {
  int size;
  int offset;
};

BrushBlock BlockOf(int brushWidth) {
  if (brushWidth >= 14) return {14, 4};
  if (brushWidth >= 8) return {8, 3};
  return {4, 2};
}

}  // namespace

void MarkCellRun(int column, int row, int width, int height, int count) {
  if (row < 0 || row >= height) return;
  const std::int64_t cellCount = areaMask.CellCount();
  for (int c = column; c < column + count; ++c) {
    if (c < 0 || c >= width) continue;
    const std::int64_t index = std::int64_t{row} * width + c;
    if (index < cellCount) areaMask.cells[index] = 1;
  }
}

void MarkBrushBlock(int column, int row, int width, int height) {
  const BrushBlock block = BlockOf(areaPainting.brushWidth);
  const int firstColumn = column >= block.offset ? column - block.offset : column;
  const int firstRow = row >= block.offset ? row - block.offset : row;
  for (int r = firstRow; r < firstRow + block.size; ++r) MarkCellRun(firstColumn, r, width, height, block.size);
}

namespace {

// Where column or row `index` of the snapshot (`length` pixels) begins in a picture shown
// `shown` pixels long.
int ShownAt(int index, int length, int shown) {
  return length == shown ? index : static_cast<int>(std::int64_t{index} * shown / length);
}

// The snapshot's column or row shown at `offset`: the ends of the shown picture are the ends of
// the snapshot, so that a stroke along an edge of the picture reaches the snapshot's edge.
int PictureAt(int offset, int length, int shown) {
  if (length == shown) return offset;
  if (shown <= 1) return 0;
  const std::int64_t span = shown - 1;
  return static_cast<int>((std::int64_t{offset} * (length - 1) * 2 + span) / (2 * span));
}

}  // namespace

POINT PicturePixelAt(POINT point) {
  const RECT& picture = areaPainting.pictureRect;
  return POINT{PictureAt(point.x - picture.left, areaPainting.pictureWidth, picture.right - picture.left),
               PictureAt(point.y - picture.top, areaPainting.pictureHeight, picture.bottom - picture.top)};
}

void DrawSelectedCells(CDC& target) {
  const RECT& picture = areaPainting.pictureRect;
  const int width = areaPainting.pictureWidth;
  const int height = areaPainting.pictureHeight;
  if (width <= 0 || height <= 0) return;
  const int shownWidth = picture.right - picture.left;
  const int shownHeight = picture.bottom - picture.top;
  CPen dotPen;
  dotPen.CreatePen(PS_SOLID, 1, areaPainting.brushColor);
  CPen* previous = target.SelectObject(&dotPen);
  // The selected cells next to each other in a row are drawn as one line, which leaves out its
  // end point just as each cell's own line would: the same pixels, in far fewer calls. Scaled
  // down, a run covers at least the one screen pixel it falls on.
  int runStart = -1;
  int column = 0, row = 0;
  const auto endRun = [&] {
    if (runStart < 0) return;
    const int y = picture.top + ShownAt(row, height, shownHeight);
    const int from = picture.left + ShownAt(runStart, width, shownWidth);
    target.MoveTo(from, y);
    target.LineTo(std::max(picture.left + ShownAt(column, width, shownWidth), from + 1), y);
    runStart = -1;
  };
  const std::int32_t cellCount = areaMask.CellCount();
  for (std::int32_t i = 0; i < cellCount; ++i) {
    if (areaMask.cells[i] == 0) endRun();
    else if (runStart < 0) runStart = column;
    if (++column >= width) {
      endRun();
      column = 0;
      ++row;
    }
  }
  endRun();
  target.SelectObject(previous);
}
