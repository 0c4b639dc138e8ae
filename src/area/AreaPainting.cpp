#include "area/AreaPainting.h"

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

void DrawSelectedCells(CDC& target) {
  CPen dotPen;
  dotPen.CreatePen(PS_SOLID, 1, areaPainting.brushColor);
  CPen* previous = target.SelectObject(&dotPen);
  const RECT& picture = areaPainting.pictureRect;
  // The selected cells next to each other in a row are drawn as one line, which leaves out its
  // end point just as each cell's own line would: the same pixels, in far fewer calls.
  int runStart = -1;
  int x = picture.left, y = picture.top;
  const auto endRun = [&] {
    if (runStart < 0) return;
    target.MoveTo(runStart, y);
    target.LineTo(x, y);
    runStart = -1;
  };
  const std::int32_t cellCount = areaMask.CellCount();
  for (std::int32_t i = 0; i < cellCount; ++i) {
    if (areaMask.cells[i] == 0) endRun();
    else if (runStart < 0) runStart = x;
    if (++x >= picture.right) {
      endRun();
      x = picture.left;
      ++y;
    }
  }
  endRun();
  target.SelectObject(previous);
}
