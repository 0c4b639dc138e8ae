#pragma once
// CDC: a drawing context. A memory context draws into the bitmap selected into it; a client
// context (CClientDC, CPaintDC) draws into a window's client area. Drawings appear in the
// window when its context is given back, that is destroyed.

#include <memory>

#include "platform/WindowsTypes.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Palette.h"
#include "platform/gdi/Pen.h"

class CWnd;
class QWidget;

// Raster operations of BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;

// GetDeviceCaps.
constexpr int RASTERCAPS = 38;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;

// Results of IntersectClipRect.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

// GetPixel and SetPixel outside the drawing.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Makes this an off-screen context that draws like `dc` (every context is true colour here;
  // `dc` may be null). FALSE when this context exists already.
  BOOL CreateCompatibleDC(CDC* dc);
  // Gives the context up, and with it what is selected into it. FALSE when it did not exist.
  BOOL DeleteDC();

  // Each returns the object selected before, or null for the context's own default (no
  // bitmap, a black pen 1 pixel wide); selecting null brings that default back. A bitmap can
  // be selected into a memory context only. The pen is taken as it is when selected; one that
  // holds no pen is refused (null, and the current pen stays).
  CBitmap* SelectObject(CBitmap* bitmap);
  CPen* SelectObject(CPen* pen);
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  // The number of palette entries mapped to the display's colours: none on a true-colour display.
  UINT RealizePalette();
  // RASTERCAPS: block copies, never RC_PALETTE; 0 for other indices.
  int GetDeviceCaps(int index) const;

  // The current position for LineTo; returns the one before.
  POINT MoveTo(int x, int y);
  // Draws with the selected pen from the current position to (x, y), which becomes current.
  BOOL LineTo(int x, int y);
  // Returns the colour set, or CLR_INVALID outside the drawing.
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;

  // Copies the width x height block at (xSource, ySource) of `source` to (x, y), 1:1. Only
  // SRCCOPY is offered. Parts outside either drawing are left out.
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
  // Copies the source block scaled to width x height at (x, y), smoothed (as HALFTONE).
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, int sourceWidth,
                  int sourceHeight, DWORD rop);
  // Lines drawn from now on stay inside the rectangle (right and bottom exclusive) and inside
  // any earlier one; the context is unclipped when made.
  int IntersectClipRect(int left, int top, int right, int bottom);

 protected:
  // A context on the client area of `window` (none when null).
  explicit CDC(QWidget* window);
  // The default paint processing: erases the client area to the window's background.
  void EraseClientArea();

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

// The client area of a window, for drawing at any time; given back when destroyed.
class CClientDC : public CDC {
 public:
  explicit CClientDC(QWidget* window);
  explicit CClientDC(CWnd* window);
};

// The client area of a window in its paint processing: its background is erased first.
class CPaintDC : public CClientDC {
 public:
  explicit CPaintDC(QWidget* window);
  explicit CPaintDC(CWnd* window);
};
