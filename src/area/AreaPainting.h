#pragma once
// What the area selection dialog paints with, kept for the whole program (never in a file),
// and its rules for turning brush dots into selected cells of the area mask.

#include "platform/gdi/DeviceContext.h"

struct AreaPainting {
  int brushWidth = 4;                  // pixels: 4, 8 or 14 by the brush buttons
  COLORREF brushColor = RGB(1, 1, 1);  // the brush dot and the cell dots
  CPen brushPen;                       // solid, brushWidth wide, in brushColor
  CBitmap brushBitmaps[3];             // the images of buttons 1028, 1029 and 1030
  bool painting = false;               // the left button is held, as far as the dialog has seen
  RECT pictureRect;                    // client rectangle of the snapshot, right and bottom exclusive
  // The snapshot's own size, the grid of the cells. A snapshot larger than the screen is shown
  // scaled down into the smaller pictureRect.
  int pictureWidth = 0;
  int pictureHeight = 0;
};

extern AreaPainting areaPainting;

// Selects `count` cells of one row from `column` on, of a picture `width` x `height`: only
// those whose column and row lie in the picture and whose index lies in the mask.
void MarkCellRun(int column, int row, int width, int height, int count);

// Selects the block of cells that the brush covers around picture column `column`, row `row`:
// 4 x 4, 8 x 8 or 14 x 14 by the brush width, starting 2, 3 or 4 cells up and left of the
// point, or at the point's own column or row where that would lie before the picture.
void MarkBrushBlock(int column, int row, int width, int height);

// The snapshot's pixel shown at client point `point` of pictureRect; a picture shown scaled
// down has its first and last columns and rows at the snapshot's.
POINT PicturePixelAt(POINT point);

// One dot in brushColor for every selected cell, cell i (column i mod W, row i div W of the
// snapshot's width W) where pictureRect shows that pixel: at 1:1 (left + i mod W, top + i div W).
// The cells beyond the picture's rows go on below it.
void DrawSelectedCells(CDC& target);
