#pragma once
// The picture on screen: the last BMP file shown, converted once for the display and held
// with an off-screen context, so that every repaint is one block copy. Shared by the picture
// viewer and the area selection dialog, which are never open together.

#include <cstdint>

#include "capture/PictureFit.h"
#include "platform/gdi/DeviceContext.h"

struct DisplayPicture {
  CBitmap bitmap;
  // From the last file of at most 256 colours; a file that builds none leaves it in place.
  CPalette palette;
  // Has `bitmap` selected; the source of every draw.
  CDC memoryDC;
};

// The program's one display picture.
extern DisplayPicture displayPicture;

// Replaces the display picture with the BMP file `path`, made for `target`. False when the
// file cannot be loaded; the off-screen context is then left as it was.
bool LoadDisplayPicture(CDC& target, const char* path);

// Copies the whole held picture 1:1 to client position (x, y) of `target`, `bitmap` giving
// its size. On a palette display `palette` is realised first.
void DrawDisplayPicture(CDC& target, const CBitmap& bitmap, CPalette* palette, std::int16_t x, std::int16_t y);

// The area dialog's layout: the picture horizontally centred at y = 50 in a window 490 pixels
// wide, or 10 wider than a picture of 480 or more, but never narrower than `buttonsWidth`, and
// 80 higher than the picture. A picture that would make the window larger than the screen's
// work area is shown scaled down to fit it, its aspect kept. With `sizeWindow` the window is
// first moved to the screen's top-left corner at that size. `drawn` becomes the client
// rectangle the picture covers (right and bottom exclusive).
void DrawPictureCentred(CDC& target, CWnd& window, RECT& drawn, bool sizeWindow, int buttonsWidth = 0);

// The size of the held picture in its own pixels.
PictureSize DisplayPictureSize();

// The viewer's layout: the picture at (10, 30); `drawn` becomes (0, 0, width, height) of the
// picture as shown. With `window`, a picture that would make that window (24 wider and 60
// higher than the picture) larger than the screen's work area is shown scaled down to fit.
void DrawPictureTopLeft(CDC& target, RECT& drawn, CWnd* window = nullptr);
