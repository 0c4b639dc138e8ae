// The cell rules of the area dialog's painting, on the mask and a memory drawing.
#include "area/AreaPainting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "area/AreaMask.h"

namespace {

const COLORREF kBrush = RGB(9, 99, 199);
const COLORREF kGrey = RGB(90, 90, 90);

class AreaPaintingTest : public ::testing::Test {
 protected:
  AreaPaintingTest() { areaPainting.brushColor = kBrush; }
  ~AreaPaintingTest() override {
    areaPainting.brushColor = RGB(1, 1, 1);
    areaPainting.brushWidth = 4;
    areaPainting.pictureRect = RECT{};
    areaPainting.pictureWidth = 0;
    areaPainting.pictureHeight = 0;
    areaMask = AreaMask{};
  }

  static void MaskOf(std::int16_t width, std::int16_t height, std::vector<BYTE> cells = {}) {
    areaMask.width = width;
    areaMask.height = height;
    cells.resize(static_cast<std::size_t>(width * height));
    areaMask.cells.reset(new BYTE[cells.size()]);
    std::copy(cells.begin(), cells.end(), areaMask.cells.get());
  }
  static std::vector<BYTE> Cells() {
    return std::vector<BYTE>(areaMask.cells.get(), areaMask.cells.get() + areaMask.CellCount());
  }
};

TEST_F(AreaPaintingTest, MarkCellRunStaysInsideThePictureAndTheMask) {
  struct Run {
    int column, row, width, height, count;
    std::vector<int> selected;  // indices
  };
  const Run runs[] = {
      {1, 1, 4, 3, 2, {5, 6}},
      {2, 0, 4, 3, 5, {2, 3}},             // the row's end
      {-2, 2, 4, 3, 4, {8, 9}},             // before the row's start
      {0, 3, 4, 3, 4, {}},                  // below the picture
      {0, -1, 4, 3, 4, {}},                 // above it
      // A picture wider than the mask: indices by the picture's width, none past the mask.
      {1, 2, 5, 3, 4, {11}},
  };
  for (const Run& run : runs) {
    MaskOf(4, 3);
    MarkCellRun(run.column, run.row, run.width, run.height, run.count);
    std::vector<BYTE> expected(12, 0);
    for (int index : run.selected) expected[static_cast<std::size_t>(index)] = 1;
    EXPECT_EQ(Cells(), expected) << run.column << "," << run.row << " of " << run.width;
  }
}

TEST_F(AreaPaintingTest, MarkCellRunOnAMaskWithoutCellsWritesNothing) {
  areaMask = AreaMask{};
  MarkCellRun(0, 0, 320, 240, 14);
  EXPECT_EQ(areaMask.cells, nullptr);
}

TEST_F(AreaPaintingTest, DrawSelectedCellsDotsEveryCellInRowsOfThePictureWidth) {
  // A 4 x 2 picture at (2, 3) and a 4 x 3 mask: its third row shows below the picture.
  areaPainting.pictureRect = RECT{2, 3, 6, 5};
  areaPainting.pictureWidth = 4;
  areaPainting.pictureHeight = 2;
  MaskOf(4, 3, {1, 1, 0, 1,  //
                1, 0, 1, 1,  //
                0, 1, 1, 0});
  CBitmap canvas;
  std::vector<BYTE> grey(10 * 10 * 4);
  for (std::size_t i = 0; i < grey.size(); i += 4) {
    grey[i] = GetBValue(kGrey);
    grey[i + 1] = GetGValue(kGrey);
    grey[i + 2] = GetRValue(kGrey);
  }
  BITMAPINFO info;
  info.bmiHeader.biWidth = 10;
  info.bmiHeader.biHeight = -10;
  info.bmiHeader.biBitCount = 32;
  ASSERT_TRUE(canvas.CreateDIBitmap(info, grey));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&canvas);
  CPen before;
  before.CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  dc.SelectObject(&before);

  DrawSelectedCells(dc);

  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const int column = x - 2, row = y - 3;
      const bool cell = column >= 0 && column < 4 && row >= 0 && row < 3 && areaMask.cells[row * 4 + column] != 0;
      EXPECT_EQ(dc.GetPixel(x, y), cell ? kBrush : kGrey) << x << "," << y;
    }
  }
  // The pen selected before is back.
  dc.MoveTo(0, 9);
  dc.LineTo(2, 9);
  EXPECT_EQ(dc.GetPixel(0, 9), RGB(255, 255, 255));
}

// A snapshot larger than the screen is shown scaled down: each cell is dotted where its pixel
// is shown, and the shown picture's edges lead back to the snapshot's edges.
TEST_F(AreaPaintingTest, ScaledDownTheCellsAndThePointerMapToEachOther) {
  areaPainting.pictureRect = RECT{1, 1, 5, 3};  // an 8 x 4 snapshot shown 4 x 2
  areaPainting.pictureWidth = 8;
  areaPainting.pictureHeight = 4;
  std::vector<BYTE> cells(32);
  cells[0] = 1;        // column 0, row 0
  cells[3 * 8 + 7] = 1;  // the last column of the last row
  MaskOf(8, 4, cells);
  CBitmap canvas;
  BITMAPINFO info;
  info.bmiHeader.biWidth = 6;
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 32;
  ASSERT_TRUE(canvas.CreateDIBitmap(info, std::vector<BYTE>(6 * 4 * 4, 0)));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&canvas);
  DrawSelectedCells(dc);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool dotted = (x == 1 && y == 1) || (x == 4 && y == 2);
      EXPECT_EQ(dc.GetPixel(x, y), dotted ? kBrush : RGB(0, 0, 0)) << x << "," << y;
    }
  }

  struct Case {
    RECT shown;
    int width, height;
    POINT at, pixel;
  };
  for (const Case& c : {Case{{1, 1, 5, 3}, 8, 4, {1, 1}, {0, 0}}, Case{{1, 1, 5, 3}, 8, 4, {4, 2}, {7, 3}},
                        Case{{5, 50, 1265, 759}, 1920, 1080, {1264, 758}, {1919, 1079}},
                        Case{{5, 50, 1265, 759}, 1920, 1080, {5, 50}, {0, 0}},
                        Case{{5, 50, 1265, 759}, 1920, 1080, {635, 404}, {960, 540}},
                        Case{{85, 50, 405, 290}, 320, 240, {404, 289}, {319, 239}}}) {
    areaPainting.pictureRect = c.shown;
    areaPainting.pictureWidth = c.width;
    areaPainting.pictureHeight = c.height;
    const POINT pixel = PicturePixelAt(c.at);
    EXPECT_EQ(pixel.x, c.pixel.x) << c.width << " at " << c.at.x;
    EXPECT_EQ(pixel.y, c.pixel.y) << c.height << " at " << c.at.y;
  }
}

}  // namespace
