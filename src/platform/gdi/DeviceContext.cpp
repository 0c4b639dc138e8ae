/*
 * Carries out drawing calls on a 32-bit image that Private::Drawing finds: the window's surface
 * for a client context, the selected bitmap's pixels for a memory context, or null for neither.
 * Each drawing call reports the area it touched to Changed. ShowChanges passes the collected area
 * to the surface once, when the context is destroyed or deleted.
 */
#include "platform/gdi/DeviceContext.h"

#include <QImage>
#include <QPointer>
#include <algorithm>
#include <optional>

#include "platform/gdi/ClientSurface.h"
#include "platform/gdi/PixelDrawing.h"
#include "platform/ui/Window.h"

namespace {

// Far beyond any window or picture; keeps every sum of coordinates within int.
constexpr int kFarthest = 1 << 20;

int Clamped(int value) { return std::clamp(value, -kFarthest, kFarthest); }
QPoint ClampedPoint(int x, int y) { return {Clamped(x), Clamped(y)}; }

QRgb RgbOf(COLORREF color) { return qRgb(GetRValue(color), GetGValue(color), GetBValue(color)); }
COLORREF ColorrefOf(QRgb rgb) {
  return RGB(static_cast<BYTE>(qRed(rgb)), static_cast<BYTE>(qGreen(rgb)), static_cast<BYTE>(qBlue(rgb)));
}

}  // namespace

struct CDC::Private {
  bool exists = false;
  bool onWindow = false;
  // A client context: the window's surface, gone with the window.
  QPointer<gdi::ClientSurface> surface;
  // A memory context: the selected bitmap and its pixels, kept while selected.
  CBitmap* bitmap = nullptr;
  // Shares ownership of the pixels, so drawing goes on in this picture even if the bitmap has
  // since been deleted or given another one.
  std::shared_ptr<QImage> bitmapPixels;
  CPen* pen = nullptr;
  int penWidth = 1;
  COLORREF penColor = RGB(0, 0, 0);
  CPalette* palette = nullptr;
  QPoint position;
  std::optional<QRect> clip;  // none: the whole drawing
  // What the window has to show again when the context is given back.
  QRect changed;

  QImage* Drawing() {
    // The pointer turns null when the window is destroyed. A window context then has no drawing at
    // all, because SelectObject refuses it a bitmap.
    if (surface) return &surface->Image();
    return bitmapPixels.get();
  }
  void Changed(const QRect& area) {
    // The areas merge into one bounding rectangle: pixels set at (0, 0) and (9, 9) refresh a 10 x
    // 10 block. A memory context has nothing to show and records none.
    if (surface) changed |= area;
  }
  void ShowChanges() {
    if (surface && !changed.isEmpty()) surface->Refresh(changed);
    changed = {};
  }
};

CDC::CDC() : d_(std::make_unique<Private>()) {}

CDC::CDC(QWidget* window) : CDC() {
  d_->exists = true;
  d_->onWindow = true;
  // Without a window the context exists but has no drawing: LineTo still moves the position, while
  // pixel and block calls report failure.
  if (window != nullptr) d_->surface = &gdi::ClientSurface::Of(*window);
}

CDC::~CDC() { d_->ShowChanges(); }

BOOL CDC::CreateCompatibleDC(CDC*) {
  if (d_->exists) return FALSE;
  d_->exists = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!d_->exists) return FALSE;
  // This has to come before the reset, which forgets both the surface and the changed area.
  d_->ShowChanges();
  *d_ = {};
  return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Null is returned for a refusal too, so the caller cannot tell it from a context that had no
  // bitmap selected.
  if (!d_->exists || d_->onWindow) return nullptr;
  CBitmap* previous = d_->bitmap;
  d_->bitmap = bitmap;
  d_->bitmapPixels = bitmap != nullptr ? bitmap->image_ : nullptr;
  return previous;
}

CPen* CDC::SelectObject(CPen* pen) {
  if (!d_->exists || (pen != nullptr && !pen->created_)) return nullptr;
  CPen* previous = d_->pen;
  d_->pen = pen;
  // Width and colour are copied here, so LineTo never reads the pen object, and later changes to
  // the pen show only when it is selected again.
  d_->penWidth = pen != nullptr ? pen->width_ : 1;
  d_->penColor = pen != nullptr ? pen->color_ : RGB(0, 0, 0);
  return previous;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL) {
  if (!d_->exists) return nullptr;
  CPalette* previous = d_->palette;
  d_->palette = palette;
  return previous;
}

UINT CDC::RealizePalette() { return 0; }

int CDC::GetDeviceCaps(int index) const { return index == RASTERCAPS ? RC_BITBLT : 0; }

POINT CDC::MoveTo(int x, int y) {
  const POINT previous{d_->position.x(), d_->position.y()};
  // The stored point is the clamped one, so after MoveTo(2000000, 0) the next MoveTo returns x as
  // 1048576.
  d_->position = ClampedPoint(x, y);
  return previous;
}

BOOL CDC::LineTo(int x, int y) {
  if (!d_->exists) return FALSE;
  const QPoint to = ClampedPoint(x, y);
  if (QImage* drawing = d_->Drawing()) {
    d_->Changed(gdi::DrawLine(*drawing, d_->position, to, d_->penWidth, RgbOf(d_->penColor),
                              d_->clip.value_or(drawing->rect())));
  }
  // The position advances even when there was nothing to draw on.
  d_->position = to;
  return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  QImage* drawing = d_->Drawing();
  if (drawing == nullptr || !drawing->rect().contains(x, y)) return CLR_INVALID;
  // Writing through QRgb relies on 4 bytes per pixel, which the RGB32 images of the surface and
  // the DIB decoder have. The clip rectangle is not consulted here or in the block copies; only
  // LineTo uses it.
  reinterpret_cast<QRgb*>(drawing->scanLine(y))[x] = RgbOf(color);
  d_->Changed(QRect(x, y, 1, 1));
  return ColorrefOf(RgbOf(color));
}

COLORREF CDC::GetPixel(int x, int y) const {
  const QImage* drawing = d_->Drawing();
  if (drawing == nullptr || !drawing->rect().contains(x, y)) return CLR_INVALID;
  return ColorrefOf(reinterpret_cast<const QRgb*>(drawing->constScanLine(y))[x]);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop) {
  if (!d_->exists || source == nullptr || rop != SRCCOPY) return FALSE;
  QImage* target = d_->Drawing();
  const QImage* pixels = source->d_->Drawing();
  if (target == nullptr || pixels == nullptr) return FALSE;
  const QRect block(Clamped(xSource), Clamped(ySource), Clamped(width), Clamped(height));
  // An empty block counts as success and changes nothing.
  if (!block.isEmpty()) d_->Changed(gdi::CopyPixels(*pixels, block, *target, ClampedPoint(x, y)));
  return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, int sourceWidth,
                     int sourceHeight, DWORD rop) {
  if (!d_->exists || source == nullptr || rop != SRCCOPY) return FALSE;
  QImage* target = d_->Drawing();
  const QImage* pixels = source->d_->Drawing();
  if (target == nullptr || pixels == nullptr) return FALSE;
  const QRect block(Clamped(xSource), Clamped(ySource), Clamped(sourceWidth), Clamped(sourceHeight));
  const QSize size(Clamped(width), Clamped(height));
  if (block.isEmpty() || size.isEmpty()) return TRUE;
  // The block is cut out before scaling, so no neighbouring pixels blend into its edges. Scaling
  // may return another pixel format, hence the conversion back to the layout of the drawings.
  const QImage scaled = pixels->copy(block).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
  d_->Changed(gdi::CopyPixels(scaled, scaled.rect(), *target, ClampedPoint(x, y)));
  return TRUE;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  // Left 10 and right 30 give a width of 20, columns 10 to 29. Reversed edges give width 0 instead
  // of a negative one.
  const QRect wanted(Clamped(left), Clamped(top), std::max(Clamped(right) - Clamped(left), 0),
                     std::max(Clamped(bottom) - Clamped(top), 0));
  // The clip can only shrink; DeleteDC is what removes it. An empty result is stored as a clip,
  // which differs from having none.
  d_->clip = d_->clip ? d_->clip->intersected(wanted) : wanted;
  return d_->clip->isEmpty() ? NULLREGION : SIMPLEREGION;
}

void CDC::EraseClientArea() {
  if (d_->surface) d_->surface->Erase();
}

CClientDC::CClientDC(QWidget* window) : CDC(window) {}

CClientDC::CClientDC(CWnd* window) : CClientDC(window != nullptr ? window->widget() : nullptr) {}

// The base constructor has attached the surface by now. Erase asks for its own repaint, so nothing
// is added to the changed area.
CPaintDC::CPaintDC(QWidget* window) : CClientDC(window) { EraseClientArea(); }

CPaintDC::CPaintDC(CWnd* window) : CClientDC(window) { EraseClientArea(); }
