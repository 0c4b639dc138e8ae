/*
 * Keeps one picture, loaded from a BMP file, selected in a memory DC and copies it from there to a
 * window, 1:1 or scaled to the room on the screen. LoadDisplayPicture has to succeed before
 * anything is drawn; later paints reuse the held bitmap, palette and DC without reading the file
 * again. The two placing functions hand back a rectangle of the size shown.
 */
#include "area/DisplayPicture.h"

#include <algorithm>

#include "area/DibFile.h"
#include "platform/ui/Window.h"

DisplayPicture displayPicture;

namespace {

PictureSize SizeOf(const CBitmap& bitmap) {
  BITMAP description;
  if (bitmap.GetBitmap(&description) == 0) return {};
  return {description.bmWidth, description.bmHeight};
}

// The area dialog's window is never narrower than its row of buttons.
constexpr int kNarrowestCentredWindow = 490;
constexpr int kCentredPictureTop = 50;
// Beside and below the centred picture: its top, the room under it, and the side margins.
constexpr int kCentredExtraWidth = 10;
// The 50 above the picture are part of this, which leaves 30 below it.
constexpr int kCentredExtraHeight = 80;
// The viewer's picture, and the room its window has around it.
constexpr int kViewerPictureLeft = 10;
constexpr int kViewerPictureTop = 30;
constexpr int kViewerExtraWidth = 24;
constexpr int kViewerExtraHeight = 60;

}  // namespace

bool LoadDisplayPicture(CDC& target, const char* path) {
  // On failure the memory DC is left as it was.
  if (!LoadDibFile(target, path, displayPicture.bitmap, &displayPicture.palette)) return false;
  displayPicture.memoryDC.DeleteDC();
  displayPicture.memoryDC.CreateCompatibleDC(&target);
  displayPicture.memoryDC.SelectObject(&displayPicture.bitmap);
  return true;
}

void DrawDisplayPicture(CDC& target, const CBitmap& bitmap, CPalette* palette, std::int16_t x, std::int16_t y) {
  // The palette matters only on devices that have one, and it stays selected in `target`
  // afterwards.
  if (palette != nullptr && (target.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0) {
    target.SelectPalette(palette, FALSE);
    target.RealizePalette();
  }
  const PictureSize size = SizeOf(bitmap);
  // The pixels come from the shared memory DC; `bitmap` only sets how much is copied.
  target.BitBlt(x, y, size.width, size.height, &displayPicture.memoryDC, 0, 0, SRCCOPY);
}

PictureSize DisplayPictureSize() { return SizeOf(displayPicture.bitmap); }

namespace {

// The held picture at (x, y): 1:1, or scaled to `shown` when that is smaller.
void DrawShown(CDC& target, PictureSize picture, PictureSize shown, int x, int y) {
  if (shown.width == picture.width && shown.height == picture.height) {
    DrawDisplayPicture(target, displayPicture.bitmap, &displayPicture.palette, static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(y));
  } else {
    target.StretchBlt(x, y, shown.width, shown.height, &displayPicture.memoryDC, 0, 0, picture.width,
                      picture.height, SRCCOPY);
  }
}

}  // namespace

void DrawPictureCentred(CDC& target, CWnd& window, RECT& drawn, bool sizeWindow, int buttonsWidth) {
  const PictureSize picture = DisplayPictureSize();
  const PictureSize room = ClientRoomOnScreen(window.GetSafeHwnd());
  const PictureSize shown =
      FitPicture(picture, {room.width - kCentredExtraWidth, room.height - kCentredExtraHeight});
  // A picture 320 wide gives 490, one 640 wide gives 650; the two rules meet at 480.
  const int ruleWidth = shown.width < 480 ? kNarrowestCentredWindow : shown.width + kCentredExtraWidth;
  const int windowWidth = std::max(ruleWidth, buttonsWidth);
  if (sizeWindow) window.MoveWindow(0, 0, windowWidth, shown.height + kCentredExtraHeight, TRUE);
  // Centred in the computed width, not the window's present one, so a repaint without sizing lands
  // on the same spot while the inputs are unchanged. With 320 in 490, x is 245 - 160 = 85.
  const int x = windowWidth / 2 - shown.width / 2;
  DrawShown(target, picture, shown, x, kCentredPictureTop);
  // The area dialog maps mouse points to picture pixels through this rectangle, so it must match
  // what was just drawn.
  drawn = RECT{x, kCentredPictureTop, x + shown.width, kCentredPictureTop + shown.height};
}

// Without a window there is no room to fit into, and the picture is drawn at full size.
void DrawPictureTopLeft(CDC& target, RECT& drawn, CWnd* window) {
  const PictureSize picture = DisplayPictureSize();
  PictureSize shown = picture;
  if (window != nullptr) {
    const PictureSize room = ClientRoomOnScreen(window->GetSafeHwnd());
    shown = FitPicture(picture, {room.width - kViewerExtraWidth, room.height - kViewerExtraHeight});
  }
  DrawShown(target, picture, shown, kViewerPictureLeft, kViewerPictureTop);
  // Carries the size shown, not the place: the picture itself starts at (10, 30).
  drawn = RECT{0, 0, shown.width, shown.height};
}
