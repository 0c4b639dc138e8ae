#pragma once
// The video host window: a plain top-level window (template 129) that holds the capture window.

#include "platform/ui/Dialog.h"

class CVideoHostDialog : public CDialog {
 public:
  static constexpr UINT IDD = 129;
  CVideoHostDialog() : CDialog(IDD) {}
};
