#pragma once
// The paint and mouse messages of a dialog, made from Qt's events on its widget.

#include "platform/ui/Window.h"

namespace ui {

struct WindowEvents {
  // From now on the window, attached to its widget, gets OnPaint and its mouse handlers.
  static void Deliver(CWnd& window);
  // One OnPaint call soon, posted outside Qt's painting, where a handler may draw, resize the
  // window or run a modal loop. Requests made before it runs are answered by that one call.
  static void RequestPaint(CWnd& window);

  static void Paint(CWnd& window) { window.OnPaint(); }
  static void LButtonDown(CWnd& window, UINT flags, POINT point) { window.OnLButtonDown(flags, point); }
  static void LButtonUp(CWnd& window, UINT flags, POINT point) { window.OnLButtonUp(flags, point); }
  static void MouseMove(CWnd& window, UINT flags, POINT point) { window.OnMouseMove(flags, point); }
};

}  // namespace ui
