#pragma once
// Inside the ui layer: from a handle to its window, and into a window's handlers.

#include "platform/ui/Window.h"

struct WindowAccess {
  static CWnd* FromHandle(HWND window);
  static bool HasManualTimer(CWnd& window, UINT_PTR id);
  static void Timer(CWnd& window, UINT_PTR id) { window.OnTimer(id); }
  static void SysCommand(CWnd& window, UINT id) { window.OnSysCommand(id, 0); }
  static void Close(CWnd& window) { window.OnClose(); }
  static void EndSession(CWnd& window) { window.OnEndSession(TRUE); }
  static void AttachTo(CWnd& window, QWidget* widget) { window.Attach(widget); }
};

namespace ui {
// The widget of a window handle, or null once it is gone.
QWidget* WidgetFromHandle(HWND window);
// The window that a dialog without a parent belongs to, as the framework picks it: the modal
// dialog open at the moment, else the main window, else `otherwise`.
QWidget* DialogOwner(QWidget* otherwise = nullptr);
}  // namespace ui
