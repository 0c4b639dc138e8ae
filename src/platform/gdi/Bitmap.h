#pragma once
// CBitmap: a device bitmap, the picture in the display's own pixel format.

#include <memory>
#include <span>

#include "platform/WindowsTypes.h"
#include "platform/gdi/BmpStructures.h"
#include "platform/gdi/GdiTypes.h"

class CWnd;
class QImage;

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;
};

class CBitmap {
 public:
  CBitmap();
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // The device picture of a BMP, upright, width biWidth and height |biHeight|, from the
  // information block and the pixel data that follow the colour table. It replaces the held
  // picture; FALSE (the held one kept) when the data do not make a picture.
  BOOL CreateDIBitmap(const BITMAPINFO& info, std::span<const BYTE> bits);
  // Bitmap resource <number> of the program (res/brush<number>.bmp) in place of the held
  // picture; FALSE (the held one kept) when the program has no such bitmap.
  BOOL LoadBitmap(UINT number);
  // FALSE when no picture was held. A drawing context that has the picture selected keeps it
  // until another is selected.
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return image_.get(); }

  // Fills `object` with the picture's description (bmWidth, bmHeight in pixels); returns the
  // bytes written, 0 when no picture is held or `size` is too small.
  int GetObject(int size, BITMAP* object) const;
  int GetBitmap(BITMAP* object) const { return GetObject(sizeof(BITMAP), object); }

 private:
  friend class CDC;
  friend BOOL SetButtonImage(CWnd* button, const CBitmap& bitmap);
  std::shared_ptr<QImage> image_;
};
