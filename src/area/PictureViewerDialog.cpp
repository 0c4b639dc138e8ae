#include "area/PictureViewerDialog.h"

#include <utility>

#include "area/DisplayPicture.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Desktop.h"

CPictureViewerDialog::CPictureViewerDialog(std::string pictureFile, CWnd* parent)
    : CDialog(IDD, parent), pictureFile_(std::move(pictureFile)) {}

BOOL CPictureViewerDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  firstPaint = true;
  return TRUE;
}

void CPictureViewerDialog::OnPaint() {
  { const CPaintDC defaultPaint(this); }  // the background erased
  if (DrawPicture()) return;
  MessageBox("Can't load picture !", "Problems occured !", MB_ICONWARNING);
  OnOK();
}

bool CPictureViewerDialog::DrawPicture() {
  CClientDC context(this);
  if (firstPaint && !LoadDisplayPicture(context, pictureFile_.c_str())) return false;
  RECT drawn;
  DrawPictureTopLeft(context, drawn);
  if (firstPaint) {
    RECT window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, drawn.right - drawn.left + 24, drawn.bottom - drawn.top + 60, TRUE);
  }
  firstPaint = false;
  return true;
}
