/*
 * Gives the About box its dialog number; the title follows at initialisation.
 */
#pragma once
// The About box (dialog 100).

#include "platform/ui/Dialog.h"

class CAboutDialog : public CDialog {
 public:
  static constexpr UINT IDD = 100;
  CAboutDialog() : CDialog(IDD) {}

 protected:
  BOOL OnInitDialog() override;
};
