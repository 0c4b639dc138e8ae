#pragma once
// A push button that shows a bitmap (BM_SETIMAGE with IMAGE_BITMAP).

#include "platform/WindowsTypes.h"

class CBitmap;
class CWnd;

// Shows the bitmap's picture on the button, at its own size, in place of any image before.
// FALSE when `button` is no push button or the bitmap holds no picture.
BOOL SetButtonImage(CWnd* button, const CBitmap& bitmap);
