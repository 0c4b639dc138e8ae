#include "area/AreaSelectDialog.h"

#include <algorithm>
#include <cstdint>

#include "area/AreaMask.h"
#include "area/AreaPainting.h"
#include "area/DisplayPicture.h"
#include "capture/VideoCapture.h"
#include "platform/files/FileOperations.h"
#include "platform/gdi/ButtonImage.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Desktop.h"

namespace {

constexpr char kSnapshotFileName[] = "AREA.BMP";

void RecreateBrushPen() {
  areaPainting.brushPen.DeleteObject();
  areaPainting.brushPen.CreatePen(PS_SOLID, areaPainting.brushWidth, areaPainting.brushColor);
}

// The brush buttons and the widths they choose.
constexpr struct {
  int control;
  int width;
} kBrushButtons[] = {{1028, 4}, {1029, 8}, {1030, 14}};
// The row of buttons along the top.
constexpr int kButtonRow[] = {1026, 1027, 1028, 1029, 1030, 1031, 1032};

// The chosen brush's button looks pushed in.
void ShowChosenBrush(CDialog& dialog) {
  for (const auto& brush : kBrushButtons) {
    SetButtonState(dialog.GetDlgItem(brush.control), brush.width == areaPainting.brushWidth);
  }
}

// The window must be as wide as its row of buttons with the margin left of them on both sides.
int ButtonRowWidth(CDialog& dialog) {
  int left = 1 << 15, right = 0;
  for (const int number : kButtonRow) {
    const CWnd* button = dialog.GetDlgItem(number);
    if (button == nullptr) continue;
    RECT place;
    button->GetWindowRect(&place);
    dialog.ScreenToClient(&place);
    left = std::min(left, place.left);
    right = std::max(right, place.right);
  }
  return right > 0 ? right + std::max(left, 0) : 0;
}

// Puts bitmap resource `resource` on button `control` and fits the button to it, keeping its
// top-left corner; a bitmap that cannot be loaded leaves the button as the template made it.
void SetButtonBitmap(CDialog& dialog, UINT resource, int control, CBitmap& bitmap) {
  if (!bitmap.LoadBitmap(resource)) return;
  CWnd* button = dialog.GetDlgItem(control);
  if (button == nullptr) return;
  SetButtonImage(button, bitmap);
  BITMAP image;
  bitmap.GetBitmap(&image);
  RECT place;
  button->GetWindowRect(&place);
  dialog.ScreenToClient(&place);
  button->MoveWindow(place.left, place.top, image.bmWidth + 5, image.bmHeight + 5);
  button->ShowWindow(SW_SHOWNORMAL);
}

bool PtInRect(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

void SetEveryCell(BYTE value) { std::fill_n(areaMask.cells.get(), areaMask.CellCount(), value); }

// A mask made for another picture size can never be tested, and painting by the snapshot's
// rows would scatter its cells: the user starts from an empty mask of the snapshot's size.
void FitMaskToSnapshot(PictureSize snapshot) {
  areaPainting.pictureWidth = snapshot.width;
  areaPainting.pictureHeight = snapshot.height;
  const auto width = static_cast<std::int16_t>(snapshot.width);
  const auto height = static_cast<std::int16_t>(snapshot.height);
  if (areaMask.width == width && areaMask.height == height) return;
  ClearAreaMask(width, height);
}

}  // namespace

CAreaSelectDialog::CAreaSelectDialog(CWnd* parent) : CDialog(IDD, parent) {
  MapCommand(1026, &CAreaSelectDialog::OnSelectAll);
  MapCommand(1027, &CAreaSelectDialog::OnUnselectAll);
  MapCommand(1028, &CAreaSelectDialog::OnBrush4);
  MapCommand(1029, &CAreaSelectDialog::OnBrush8);
  MapCommand(1030, &CAreaSelectDialog::OnBrush14);
  MapCommand(1031, &CAreaSelectDialog::OnChooseColor);
  MapCommand(1032, &CAreaSelectDialog::OnAreaOK);
}

BOOL CAreaSelectDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  RecreateBrushPen();
  for (CBitmap& bitmap : areaPainting.brushBitmaps) bitmap.DeleteObject();
  SetButtonBitmap(*this, 131, 1028, areaPainting.brushBitmaps[0]);
  SetButtonBitmap(*this, 132, 1029, areaPainting.brushBitmaps[1]);
  SetButtonBitmap(*this, 133, 1030, areaPainting.brushBitmaps[2]);
  ShowChosenBrush(*this);
  areaPainting.painting = false;
  firstPaint = true;
  // A snapshot that cannot be taken is no snapshot: an old one is not painted on as if it were new.
  if (!videoCapture.SaveFrame(kSnapshotFileName)) files::Delete(kSnapshotFileName);
  // Cells painted in an earlier opening and not saved are dropped here.
  LoadAreaMask();
  return TRUE;
}

void CAreaSelectDialog::OnPaint() {
  { const CPaintDC defaultPaint(this); }  // the background erased
  if (DrawSnapshot()) return;
  MessageBox("Can't create or load picture !", "Problems occured !", MB_ICONWARNING);
  CDialog::OnOK();
}

bool CAreaSelectDialog::DrawSnapshot() {
  CClientDC context(this);
  if (firstPaint && !LoadDisplayPicture(context, kSnapshotFileName)) return false;
  DrawPictureCentred(context, *this, areaPainting.pictureRect, firstPaint, ButtonRowWidth(*this));
  if (firstPaint) FitMaskToSnapshot(DisplayPictureSize());
  DrawSelectedCells(context);
  firstPaint = false;
  return true;
}

void CAreaSelectDialog::OnLButtonDown(UINT flags, POINT point) {
  areaPainting.painting = true;
  OnMouseMove(flags, point);
  CDialog::OnLButtonDown(flags, point);
}

void CAreaSelectDialog::OnMouseMove(UINT flags, POINT point) {
  const RECT& picture = areaPainting.pictureRect;
  if (areaPainting.painting && PtInRect(picture, point)) {
    {
      CClientDC context(this);
      // The dot shows only on the picture, at the size the brush has there.
      context.IntersectClipRect(picture.left, picture.top, picture.right, picture.bottom);
      const int shownWidth = picture.right - picture.left;
      CPen scaledPen;
      CPen* pen = &areaPainting.brushPen;
      if (shownWidth != areaPainting.pictureWidth && areaPainting.pictureWidth > 0) {
        scaledPen.CreatePen(PS_SOLID, std::max(1, areaPainting.brushWidth * shownWidth / areaPainting.pictureWidth),
                            areaPainting.brushColor);
        pen = &scaledPen;
      }
      CPen* previous = context.SelectObject(pen);
      // A line of no length: the round pen's dot.
      context.MoveTo(point.x, point.y);
      context.LineTo(point.x, point.y);
      context.SelectObject(previous);
    }
    const POINT pixel = PicturePixelAt(point);
    MarkBrushBlock(pixel.x, pixel.y, areaPainting.pictureWidth, areaPainting.pictureHeight);
  }
  CDialog::OnMouseMove(flags, point);
}

void CAreaSelectDialog::OnLButtonUp(UINT flags, POINT point) {
  areaPainting.painting = false;
  CDialog::OnLButtonUp(flags, point);
}

void CAreaSelectDialog::OnSelectAll() {
  SetEveryCell(1);
  Invalidate();
}

void CAreaSelectDialog::OnUnselectAll() {
  SetEveryCell(0);
  Invalidate();
}

void CAreaSelectDialog::SetBrushWidth(int width) {
  areaPainting.brushWidth = width;
  RecreateBrushPen();
  ShowChosenBrush(*this);
}

void CAreaSelectDialog::OnBrush4() { SetBrushWidth(4); }

void CAreaSelectDialog::OnBrush8() { SetBrushWidth(8); }

void CAreaSelectDialog::OnBrush14() { SetBrushWidth(14); }

void CAreaSelectDialog::OnChooseColor() {
  CColorDialog chooser;
  if (chooser.DoModal() != IDOK) return;
  areaPainting.brushColor = chooser.GetColor();
  RecreateBrushPen();
}

void CAreaSelectDialog::OnAreaOK() {
  SaveAreaMask();
  CDialog::OnOK();
}
