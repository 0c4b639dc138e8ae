/*
 * Holds a pen as plain values plus a created flag; a refused CreatePen leaves the previous pen
 * untouched.
 */
#include "platform/gdi/Pen.h"

#include <algorithm>

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID || width < 0) return FALSE;
  created_ = true;
  width_ = std::max(width, 1);
  color_ = color;
  return TRUE;
}

BOOL CPen::DeleteObject() {
  if (!created_) return FALSE;
  created_ = false;
  width_ = 1;
  color_ = RGB(0, 0, 0);
  return TRUE;
}
