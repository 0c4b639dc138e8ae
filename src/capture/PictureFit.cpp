/*
 * Scales a picture size down to a given room with its aspect kept, and measures the room that a
 * window's client area can have on the screen; the second result is meant as the room of the
 * first.
 */
#include "capture/PictureFit.h"

#include <algorithm>

#include "platform/ui/Window.h"

PictureSize FitPicture(PictureSize picture, PictureSize room) {
  if (picture.width <= 0 || picture.height <= 0) return picture;
  // A frame that takes the whole work area leaves a room of zero or less; 1 keeps the result
  // positive.
  room = {std::max(room.width, 1), std::max(room.height, 1)};
  if (picture.width <= room.width && picture.height <= room.height) return picture;
  // Scaled by the tighter of the two axes: width / height ratios compared without rounding.
  const bool widthBinds = 1LL * picture.width * room.height >= 1LL * picture.height * room.width;
  if (widthBinds) {
    // 1920x1080 in 1000x700: 1344000 >= 1080000, so the width binds and the result is 1000x562,
    // the fraction dropped.
    return {room.width, static_cast<int>(std::max(1LL, 1LL * picture.height * room.width / picture.width))};
  }
  return {static_cast<int>(std::max(1LL, 1LL * picture.width * room.height / picture.height)), room.height};
}

PictureSize ClientRoomOnScreen(HWND window) {
  RECT area, frame, client;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return {1 << 15, 1 << 15};
  const CWnd* target = CWnd::FromHandle(window);
  if (!target || DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame) != S_OK) {
    return {area.right - area.left, area.bottom - area.top};
  }
  target->GetClientRect(&client);
  const int frameWidth = (frame.right - frame.left) - client.right;
  const int frameHeight = (frame.bottom - frame.top) - client.bottom;
  return {area.right - area.left - frameWidth, area.bottom - area.top - frameHeight};
}
