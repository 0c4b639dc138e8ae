#pragma once
// The video host window: a plain top-level window (template 129) that holds the capture window.

#include "platform/ui/Dialog.h"

class CVideoHostDialog : public CDialog {
 public:
  static constexpr UINT IDD = 129;
  CVideoHostDialog() : CDialog(IDD) {}

 protected:
  // Only HIDE VIDEOWINDOW hides it. Without a system menu it has no close box, so neither
  // Escape nor a close box that a window manager draws all the same may end it.
  void OnCancel() override {}
  void OnClose() override {}
};
