#include "area/PictureViewerDialog.h"

#include <algorithm>

#include <utility>

#include "area/DisplayPicture.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Desktop.h"

namespace {

// A small picture must not make the window cut its OK button: the window is at least as wide
// as the button with the margin left of it on both sides.
int OkButtonRowWidth(CDialog& dialog) {
  const CWnd* ok = dialog.GetDlgItem(IDOK);
  if (ok == nullptr) return 0;
  RECT place;
  ok->GetWindowRect(&place);
  dialog.ScreenToClient(&place);
  return place.right + std::max(place.left, 0);
}

}  // namespace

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
  DrawPictureTopLeft(context, drawn, this);
  if (firstPaint) {
    RECT window;
    GetWindowRect(&window);
    const int width = std::max<int>(drawn.right - drawn.left + 24, OkButtonRowWidth(*this));
    MoveWindow(window.left, window.top, width, drawn.bottom - drawn.top + 60, TRUE);
  }
  firstPaint = false;
  return true;
}
