#pragma once
// A push button that shows a bitmap (BM_SETIMAGE with IMAGE_BITMAP), and its pushed look.

#include "platform/WindowsTypes.h"

class CBitmap;
class CWnd;

// Shows the bitmap's picture on the button, at its own size, in place of any image before.
// FALSE when `button` is no push button or the bitmap holds no picture.
BOOL SetButtonImage(CWnd* button, const CBitmap& bitmap);

// BM_SETSTATE: the button looks pushed in while `pushed` is TRUE, as the chosen one of a row
// of buttons does, until it is set FALSE again.
void SetButtonState(CWnd* button, BOOL pushed);
