#pragma once
// The framework's colour dialog: the desktop's standard colour chooser.

#include "platform/WindowsTypes.h"

class CWnd;

class CColorDialog {
 public:
  // The desktop's chooser has one form, so no flag changes it.
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

  // IDOK when the user chose a colour, IDCANCEL otherwise.
  INT_PTR DoModal();
  // The chosen colour; the initial one until a colour was chosen.
  COLORREF GetColor() const { return color_; }

 private:
  COLORREF color_;
  CWnd* parent_;
};
