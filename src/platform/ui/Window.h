#pragma once
// CWnd: a window or a control, known by its handle. Every operation on a window that no
// longer exists does nothing.

#include <memory>
#include <vector>

#include "platform/WindowsTypes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/String.h"

class QWidget;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;

// GetSystemMetrics indices.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYCAPTION = 4;
int GetSystemMetrics(int index);

// Key and button flags of the mouse handlers.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// Icon sizes of WM_SETICON.
constexpr BOOL ICON_SMALL = 0;
constexpr BOOL ICON_BIG = 1;

// True while the window of that handle exists.
BOOL IsWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// DwmGetWindowAttribute: DWMWA_EXTENDED_FRAME_BOUNDS gives a top-level window's frame as the
// window manager draws it, borders included (a RECT), where GetWindowRect counts only the
// client area and the caption.
constexpr DWORD DWMWA_EXTENDED_FRAME_BOUNDS = 9;
constexpr int S_OK = 0;
constexpr int E_FAIL = static_cast<int>(0x80004005);
int DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size);

// SystemParametersInfo: SPI_GETWORKAREA gives the screen's area for windows (a RECT), without
// the desktop's panels.
constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfoA(UINT action, UINT uiParameter, void* parameter, UINT winIni);

namespace ui {
struct WindowEvents;
}

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The window of a handle, or null when no window has it (any more).
  static CWnd* FromHandle(HWND window);

  HWND GetSafeHwnd() const { return handle_; }
  BOOL IsWindow() const { return ::IsWindow(handle_); }

  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void SetWindowText(const CString& text);
  CString GetWindowText() const;
  // Gives the window the keyboard focus.
  void SetFocus();

  // Outer rectangle on the screen. A top-level window's starts at its frame's top-left corner
  // and holds the client area and a caption bar of SM_CYCAPTION, the measure that MoveWindow
  // takes; the frame's borders are the window manager's (DwmGetWindowAttribute has them).
  void GetWindowRect(RECT* rect) const;
  void GetClientRect(RECT* rect) const;
  // A rectangle given in screen coordinates, in this window's client coordinates.
  void ScreenToClient(RECT* rect) const;
  // A top-level window's place is that of its outer frame; its size is the client area plus a
  // caption bar of SM_CYCAPTION, the frame's borders being the window manager's.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
  // The whole client area is to be painted again: Qt repaints the widgets, and a dialog gets
  // OnPaint.
  void Invalidate();

  UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds);
  BOOL KillTimer(UINT_PTR id);

  void SetIcon(HICON icon, BOOL big);
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = 0);

  // The child control of that number, or null.
  CWnd* GetDlgItem(int number) const;

  // The system menu of a window that has one (offered as its context menu), else null.
  CMenu* GetSystemMenu(BOOL revert);

  // Closes the window as its close box would (WM_CLOSE).
  void PostClose();

  // The window's widget inside the platform layer.
  QWidget* widget() const;

 protected:
  virtual void OnTimer(UINT_PTR id);
  virtual void OnSysCommand(UINT id, LPARAM parameter);
  virtual void OnClose();
  // The main window only: the desktop session ends under it (the display's connection broke)
  // and the process ends right after, with no chance to close any window. What the close would
  // keep must be kept here; no window may be touched.
  virtual void OnEndSession(BOOL ending);
  // Dialogs only. Called soon after the window needed painting (shown, resized, invalidated),
  // never inside Qt's own painting, and only while the window is visible.
  virtual void OnPaint();
  // Dialogs only: the mouse over the client area, `point` in client coordinates, `flags` of
  // MK_*. The mouse is never captured, so nothing is seen while the pointer is outside.
  virtual void OnLButtonDown(UINT flags, POINT point);
  virtual void OnLButtonUp(UINT flags, POINT point);
  virtual void OnMouseMove(UINT flags, POINT point);

  // Binds the object to a widget (and gives it a handle) or, with null, releases it.
  void Attach(QWidget* widget);
  void Detach();
  void AddChild(int number, std::unique_ptr<CWnd> child);
  void ClearChildren();
  // Gives the window a system menu holding these items first.
  void EnableSystemMenu(std::vector<MenuItem> standardItems);

 private:
  friend struct WindowAccess;
  friend struct ui::WindowEvents;
  struct Private;
  std::unique_ptr<Private> d_;
  HWND handle_ = nullptr;
};
