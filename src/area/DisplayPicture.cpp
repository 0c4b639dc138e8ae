#include "area/DisplayPicture.h"

#include "area/DibFile.h"
#include "platform/ui/Window.h"

DisplayPicture displayPicture;

namespace {

struct PictureSize {
  int width = 0;
  int height = 0;
};

PictureSize SizeOf(const CBitmap& bitmap) {
  BITMAP description;
  if (bitmap.GetBitmap(&description) == 0) return {};
  return {description.bmWidth, description.bmHeight};
}

// The area dialog's window is never narrower than its row of buttons.
constexpr int kNarrowestCentredWindow = 490;
constexpr int kCentredPictureTop = 50;

}  // namespace

bool LoadDisplayPicture(CDC& target, const char* path) {
  if (!LoadDibFile(target, path, displayPicture.bitmap, &displayPicture.palette)) return false;
  displayPicture.memoryDC.DeleteDC();
  displayPicture.memoryDC.CreateCompatibleDC(&target);
  displayPicture.memoryDC.SelectObject(&displayPicture.bitmap);
  return true;
}

void DrawDisplayPicture(CDC& target, const CBitmap& bitmap, CPalette* palette, std::int16_t x, std::int16_t y) {
  if (palette != nullptr && (target.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0) {
    target.SelectPalette(palette, FALSE);
    target.RealizePalette();
  }
  const PictureSize size = SizeOf(bitmap);
  target.BitBlt(x, y, size.width, size.height, &displayPicture.memoryDC, 0, 0, SRCCOPY);
}

void DrawPictureCentred(CDC& target, CWnd& window, RECT& drawn, bool sizeWindow) {
  const PictureSize picture = SizeOf(displayPicture.bitmap);
  const int windowWidth = picture.width < 480 ? kNarrowestCentredWindow : picture.width + 10;
  if (sizeWindow) window.MoveWindow(0, 0, windowWidth, picture.height + 80, TRUE);
  const int x = windowWidth / 2 - picture.width / 2;
  DrawDisplayPicture(target, displayPicture.bitmap, &displayPicture.palette, static_cast<std::int16_t>(x),
                     kCentredPictureTop);
  drawn = RECT{x, kCentredPictureTop, x + picture.width, kCentredPictureTop + picture.height};
}

void DrawPictureTopLeft(CDC& target, RECT& drawn) {
  DrawDisplayPicture(target, displayPicture.bitmap, &displayPicture.palette, 10, 30);
  const PictureSize picture = SizeOf(displayPicture.bitmap);
  drawn = RECT{0, 0, picture.width, picture.height};
}
