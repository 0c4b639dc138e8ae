/*
 * Carries window handles and the CWnd calls over to Qt widgets. Attach ties a CWnd to a widget and
 * enters a new handle in the registry; Detach takes both back. Functions that get a handle look it
 * up there and then work on the CWnd or its widget. Window rectangles count the title bar but not
 * the other borders, so sizes are converted on the way to and from Qt's client area. Timers are Qt
 * timers or, in manual mode, mere records that FireTimer sets off.
 */
#include "platform/ui/Window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/FramePlacement.h"
#include "platform/ui/IconHandle.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TimerSeam.h"
#include "platform/ui/WindowAccess.h"
#include "platform/ui/WindowEvents.h"
#include "platform/ui/WindowText.h"

namespace {

// Handles are never reused, so a stale handle can never name a newer window. The registry is
// never destroyed: static objects still ask it about their windows at process exit.
std::map<HWND, CWnd*>& Registry() {
  static auto* windows = new std::map<HWND, CWnd*>;
  return *windows;
}

// Counting from 0x100 keeps clear of null and of the value 1, which SingleInstance.cpp uses for a
// window of another process.
HWND NewHandle() {
  static std::uintptr_t next = 0x100;
  return reinterpret_cast<HWND>(next++);
}

bool manualTimers = false;

}  // namespace

struct CWnd::Private {
  // Turns null by itself when Qt deletes the widget, which is how the methods notice that the
  // window is gone.
  QPointer<QWidget> widget;
  std::map<UINT_PTR, QTimer*> timers;      // real timers, owned by the widget
  std::map<UINT_PTR, UINT> manualTimers;   // timers of the manual mode: id -> period
  std::map<int, std::unique_ptr<CWnd>> children;
  std::unique_ptr<CMenu> systemMenu;
};

namespace ui {

void UseManualTimers(bool manual) { manualTimers = manual; }
bool ManualTimers() { return manualTimers; }

bool FireTimer(HWND window, UINT_PTR id) {
  CWnd* target = WindowAccess::FromHandle(window);
  if (!target || !target->widget()) return false;
  // Looked up before the call, because the handler may kill the timer.
  const bool set = WindowAccess::HasManualTimer(*target, id);
  if (set) WindowAccess::Timer(*target, id);
  return set;
}

QWidget* WidgetFromHandle(HWND window) {
  CWnd* target = WindowAccess::FromHandle(window);
  return target ? target->widget() : nullptr;
}

}  // namespace ui

// Also finds a CWnd whose widget is already gone, so callers check widget() themselves;
// CWnd::FromHandle does that check for them.
CWnd* WindowAccess::FromHandle(HWND window) {
  auto found = Registry().find(window);
  return found == Registry().end() ? nullptr : found->second;
}

bool WindowAccess::HasManualTimer(CWnd& window, UINT_PTR id) { return window.d_->manualTimers.count(id) != 0; }

BOOL IsWindow(HWND window) {
  CWnd* target = WindowAccess::FromHandle(window);
  return target && target->widget() ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  CWnd* target = WindowAccess::FromHandle(window);
  return target ? target->SetWindowPos(nullptr, x, y, width, height, flags) : FALSE;
}

int GetSystemMetrics(int index) {
  QStyle* style = QApplication::style();
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CYCAPTION:
      return style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    default:
      return 0;
  }
}

CWnd* CWnd::FromHandle(HWND window) {
  CWnd* target = WindowAccess::FromHandle(window);
  return target && target->widget() ? target : nullptr;
}

CWnd::CWnd() : d_(std::make_unique<Private>()) {}

// Takes the handle out of the registry, so that no lookup leads to a destroyed object.
CWnd::~CWnd() { Detach(); }

QWidget* CWnd::widget() const { return d_->widget.data(); }

// Starts with Detach, which drops the previous handle, timers, children and system menu, so
// children have to be added after this call. The previous widget is not deleted.
void CWnd::Attach(QWidget* widget) {
  Detach();
  d_->widget = widget;
  handle_ = NewHandle();
  Registry()[handle_] = this;
}

void CWnd::Detach() {
  for (auto& [id, timer] : d_->timers) {
    // A widget that is gone has deleted its timers with it, and the pointers left here must not be
    // touched. For the same reason the widget is cleared only after this loop.
    if (d_->widget) delete timer;
  }
  d_->timers.clear();
  d_->manualTimers.clear();
  ClearChildren();
  if (handle_) Registry().erase(handle_);
  d_->widget = nullptr;
  d_->systemMenu.reset();
}

// A child already held under this number is destroyed and replaced.
void CWnd::AddChild(int number, std::unique_ptr<CWnd> child) { d_->children[number] = std::move(child); }

void CWnd::ClearChildren() {
  // All children leave the registry before the first of them is destroyed.
  for (auto& [number, child] : d_->children) child->Detach();
  d_->children.clear();
}

// The child stays owned by this window.
CWnd* CWnd::GetDlgItem(int number) const {
  auto found = d_->children.find(number);
  return found == d_->children.end() ? nullptr : found->second.get();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = widget();
  if (!w) return FALSE;
  // The result tells the state before the call: TRUE when the window was disabled, not when the
  // change worked.
  const BOOL wasDisabled = !w->isEnabled();
  w->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return widget() && widget()->isEnabled(); }

void CWnd::SetFocus() {
  if (QWidget* w = widget()) w->setFocus(Qt::OtherFocusReason);
}

BOOL CWnd::ShowWindow(int command) {
  QWidget* w = widget();
  if (!w) return FALSE;
  // Likewise the earlier visibility, so showing a hidden window returns FALSE.
  const BOOL wasVisible = w->isVisible();
  switch (command) {
    case SW_HIDE:
      w->hide();
      break;
    case SW_SHOWMINIMIZED:
      w->showMinimized();
      break;
    case SW_SHOWNORMAL:
      w->showNormal();
      break;
    default:
      w->show();
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return widget() && widget()->isVisible(); }

BOOL CWnd::IsIconic() const { return widget() && widget()->isMinimized(); }

void CWnd::SetWindowText(const CString& text) {
  if (QWidget* w = widget()) ui::SetWidgetText(*w, text);
}

CString CWnd::GetWindowText() const { return widget() ? ui::WidgetText(*widget()) : CString(); }

namespace {
// Only a top-level window has a title bar; for a child widget the heights in and out are the same.
int CaptionHeight(const QWidget& w) { return w.isWindow() ? GetSystemMetrics(SM_CYCAPTION) : 0; }

// QRect's right and bottom are the last pixels inside, RECT's lie one past them: left 10 and width
// 5 give right() 14 and a RECT right of 15.
RECT ToRect(const QRect& place) { return RECT{place.left(), place.top(), place.right() + 1, place.bottom() + 1}; }
}  // namespace

BOOL SystemParametersInfoA(UINT action, UINT, void* parameter, UINT) {
  if (action != SPI_GETWORKAREA || !parameter) return FALSE;
  const CWnd* mainWindow = AfxGetMainWnd();
  // Without a main window or its widget this is the primary screen's area. With no screen at all
  // it is empty: the RECT becomes all zeros and the result FALSE.
  const QRect area = ui::AvailableArea(mainWindow ? mainWindow->widget() : nullptr);
  *static_cast<RECT*>(parameter) = ToRect(area);
  return area.isValid();
}

// Gives the whole outer frame with its side and bottom borders, which GetWindowRect leaves out.
int DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
  QWidget* w = ui::WidgetFromHandle(window);
  if (attribute != DWMWA_EXTENDED_FRAME_BOUNDS || !w || !w->isWindow() || !value || size < sizeof(RECT)) return E_FAIL;
  *static_cast<RECT*>(value) = ToRect(ui::FrameRect(*w));
  return S_OK;
}

// For a top-level window, the frame's corner with the client size plus the title bar. A 300 by 200
// client at (50, 40) with a 30 pixel caption gives 50, 40, 350, 270; SetWindowPos takes that
// height of 230 and gets back to 200.
void CWnd::GetWindowRect(RECT* rect) const {
  QWidget* w = widget();
  if (!w || !rect) return;
  if (!w->isWindow()) {
    *rect = ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    return;
  }
  const QRect frame = ui::FrameRect(*w);
  // Taken from the frame and not from the widget, whose reported size may still be out of date
  // while a placement is pending.
  const QSize client = frame.size().shrunkBy(ui::FrameMargins(*w));
  *rect = ToRect(QRect(frame.topLeft(), client + QSize(0, CaptionHeight(*w))));
}

void CWnd::GetClientRect(RECT* rect) const {
  QWidget* w = widget();
  if (!w || !rect) return;
  *rect = RECT{0, 0, w->width(), w->height()};
}

void CWnd::ScreenToClient(RECT* rect) const {
  QWidget* w = widget();
  if (!w || !rect) return;
  // All four edges move by the client area's origin, so the size stays: with the origin at x 100,
  // a left edge of 130 becomes 30.
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  *rect = RECT{rect->left - origin.x(), rect->top - origin.y(), rect->right - origin.x(), rect->bottom - origin.y()};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER);
  if (repaint) Invalidate();
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int width, int height, UINT flags) {
  QWidget* w = widget();
  if (!w) return FALSE;
  // Size before place: PlaceFrame uses the current size to keep the frame on the screen, and would
  // fit the old one if the order were turned round.
  if (!(flags & SWP_NOSIZE)) {
    const QSize client(std::max(width, 0), std::max(height - CaptionHeight(*w), 0));
    // A fixed size also keeps the user from resizing the window by its border.
    if (w->isWindow()) w->setFixedSize(client);
    else w->resize(client);
  }
  if (!(flags & SWP_NOMOVE)) {
    if (w->isWindow()) ui::PlaceFrame(*w, QPoint(x, y));
    else w->move(x, y);
  }
  return TRUE;
}

void CWnd::Invalidate() {
  if (QWidget* w = widget()) {
    w->update();
    ui::WindowEvents::RequestPaint(*this);
  }
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds) {
  QWidget* w = widget();
  if (!w) return 0;
  // Clears the id in both maps, so setting a timer again replaces it and an id is not held as
  // manual and real at once.
  KillTimer(id);
  if (manualTimers) {
    d_->manualTimers[id] = milliseconds;
    return id;
  }
  auto* timer = new QTimer(w);
  timer->setInterval(static_cast<int>(milliseconds));
  // The handler uses this CWnd, so the timer must not outlive it: Detach deletes it, or the widget
  // does as its parent.
  QObject::connect(timer, &QTimer::timeout, w, [this, id] { OnTimer(id); });
  timer->start();
  d_->timers[id] = timer;
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  const bool manual = d_->manualTimers.erase(id) != 0;
  auto found = d_->timers.find(id);
  if (found == d_->timers.end()) return manual;
  delete found->second;
  d_->timers.erase(found);
  return TRUE;
}

void CWnd::SetIcon(HICON icon, BOOL) {
  // The window manager picks the size it needs from the one icon.
  if (widget() && icon) widget()->setWindowIcon(icon->icon);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  return ui::GetDesktop().MessageBox(this, text ? text : "", caption ? caption : "Error", type);
}

// Null until EnableSystemMenu was called. The pointer ends with the next EnableSystemMenu or
// Detach.
CMenu* CWnd::GetSystemMenu(BOOL) { return d_->systemMenu.get(); }

void CWnd::EnableSystemMenu(std::vector<MenuItem> standardItems) {
  d_->systemMenu = std::make_unique<CMenu>();
  for (const MenuItem& item : standardItems) d_->systemMenu->AppendMenu(item.flags, item.command, item.text.c_str());
}

void CWnd::PostClose() {
  QWidget* w = widget();
  if (!w) return;
  HWND self = handle_;
  // Closes from the event loop, after the current handler has returned. The handle is kept instead
  // of the object, since the CWnd may be detached or destroyed by then; the lookup then finds
  // nothing.
  QTimer::singleShot(0, w, [self] {
    if (CWnd* target = WindowAccess::FromHandle(self)) target->OnClose();
  });
}

void CWnd::OnTimer(UINT_PTR) {}

void CWnd::OnEndSession(BOOL) {}

void CWnd::OnPaint() {}

void CWnd::OnLButtonDown(UINT, POINT) {}

void CWnd::OnLButtonUp(UINT, POINT) {}

void CWnd::OnMouseMove(UINT, POINT) {}

// Handles closing, by way of OnClose, and minimising; other commands have no effect here.
void CWnd::OnSysCommand(UINT id, LPARAM) {
  QWidget* w = widget();
  if (!w) return;
  if (id == SC_CLOSE) OnClose();
  else if (id == SC_MINIMIZE) w->showMinimized();
}

void CWnd::OnClose() {
  if (QWidget* w = widget()) w->close();
}
