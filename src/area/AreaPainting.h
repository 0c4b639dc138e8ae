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
};

extern AreaPainting areaPainting;

// Selects `count` cells of one row from `column` on, of a picture `width` x `height`: only
// those whose column and row lie in the picture and whose index lies in the mask.
void MarkCellRun(int column, int row, int width, int height, int count);

// Selects the block of cells that the brush covers around picture column `column`, row `row`:
// 4 x 4, 8 x 8 or 14 x 14 by the brush width, starting 2, 3 or 4 cells up and left of the
// point, or at the point's own column or row where that would lie before the picture.
void MarkBrushBlock(int column, int row, int width, int height);

// One dot in brushColor for every selected cell, cell i at (left + i mod W, top + i div W) of
// pictureRect (of width W); the cells beyond the picture's rows go on below it.
void DrawSelectedCells(CDC& target);
