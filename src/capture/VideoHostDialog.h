#pragma once
// The video host window: a plain top-level window (template 129) that holds the capture window.

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

class CVideoHostDialog : public CDialog {
 public:
  static constexpr UINT IDD = 129;
  CVideoHostDialog() : CDialog(IDD) {}

 protected:
  // Window lists show the program's icon for it too.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (HICON icon = LoadIconResource(128)) {
      SetIcon(icon, ICON_BIG);
      SetIcon(icon, ICON_SMALL);
    }
    return TRUE;
  }
  // Escape does not end it. A close box, which some window managers draw against the hints,
  // hides it as HIDE VIDEOWINDOW does; the main window's buttons follow at its next tick.
  void OnCancel() override {}
  void OnClose() override { ShowWindow(SW_HIDE); }
};
