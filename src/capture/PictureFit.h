#pragma once
// A picture larger than the room it is shown in is shown scaled down, its aspect kept; the
// files made from it keep the full size.

#include "platform/WindowsTypes.h"

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The largest size of the picture's aspect, at most its own, within `room`; never below 1x1.
PictureSize FitPicture(PictureSize picture, PictureSize room);

// The screen's work area less what a top-level window's frame takes around its client area
// (borders and title bar): the largest client area that can be shown whole.
PictureSize ClientRoomOnScreen(HWND window);
