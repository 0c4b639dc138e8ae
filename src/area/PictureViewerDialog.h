#pragma once
// The picture viewer (dialog 135, "PICTURE VIEWER"): the picture file at (10, 30), the window
// fitted to it at the first paint.

#include <string>

#include "platform/ui/Dialog.h"

class CPictureViewerDialog : public CDialog {
 public:
  static constexpr UINT IDD = 135;

  // `pictureFile` is read at the first paint of each opening.
  explicit CPictureViewerDialog(std::string pictureFile, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;

 private:
  // False when the first paint could not load the picture.
  bool DrawPicture();

  const std::string pictureFile_;
  // The file is read, and the window fitted, only at the first paint of each opening.
  bool firstPaint = false;
};
