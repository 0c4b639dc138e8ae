#pragma once
// CPen: the pen that lines are drawn with.

#include "platform/WindowsTypes.h"

// Pen styles; only solid pens are drawn.
constexpr int PS_SOLID = 0;

class CPen {
 public:
  CPen() = default;
  CPen(const CPen&) = delete;
  CPen& operator=(const CPen&) = delete;

  // A solid pen `width` pixels wide (0 counts as 1) in `color`; it replaces the pen held. FALSE
  // for another style or a negative width.
  BOOL CreatePen(int style, int width, COLORREF color);
  // FALSE when no pen was held.
  BOOL DeleteObject();

 private:
  friend class CDC;
  bool created_ = false;
  int width_ = 1;
  COLORREF color_ = RGB(0, 0, 0);
};
