#include "platform/ui/WindowEvents.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include "platform/ui/Window.h"
#include "platform/ui/WindowAccess.h"

namespace ui {
namespace {

UINT KeyFlags(const QMouseEvent& event) {
  UINT flags = 0;
  if (event.buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (event.buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (event.buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (event.modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (event.modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Lives as a child of the window's widget and finds the window by its handle, so that a
// posted paint never reaches a window that is gone.
class EventForwarder final : public QObject {
 public:
  EventForwarder(QWidget& widget, HWND window) : QObject(&widget), widget_(widget), window_(window) {
    widget.setMouseTracking(true);  // moves without a button held are messages too
    widget.installEventFilter(this);
  }

  void RequestPaint() {
    if (paintPending_) return;
    paintPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          paintPending_ = false;
          CWnd* window = Window();
          if (window && widget_.isVisible()) WindowEvents::Paint(*window);
        },
        Qt::QueuedConnection);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &widget_) return false;
    switch (event->type()) {
      // What Qt paints itself it keeps in its backing store, so a window needs its own
      // painting only when it appears or changes size, besides its invalidations.
      case QEvent::Show:
      case QEvent::Resize:
        RequestPaint();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        Mouse(*static_cast<QMouseEvent*>(event));
        break;
      default:
        break;
    }
    return false;
  }

 private:
  CWnd* Window() const {
    CWnd* window = WindowAccess::FromHandle(window_);
    return window && window->widget() == &widget_ ? window : nullptr;
  }

  void Mouse(const QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    // Qt holds the mouse for the widget a button went down on; the window system does not,
    // unless the window captures it, which ours never do.
    if (!widget_.rect().contains(at)) return;
    CWnd* window = Window();
    if (!window) return;
    const POINT point{at.x(), at.y()};
    const UINT flags = KeyFlags(event);
    if (event.type() == QEvent::MouseMove) {
      WindowEvents::MouseMove(*window, flags, point);
    } else if (event.button() == Qt::LeftButton) {
      // A second click in quick succession is one more button press, not a double click.
      if (event.type() == QEvent::MouseButtonRelease) WindowEvents::LButtonUp(*window, flags, point);
      else WindowEvents::LButtonDown(*window, flags, point);
    }
  }

  QWidget& widget_;
  HWND window_;
  bool paintPending_ = false;
};

EventForwarder* ForwarderOf(QWidget& widget) {
  for (QObject* child : widget.children()) {
    if (auto* forwarder = dynamic_cast<EventForwarder*>(child)) return forwarder;
  }
  return nullptr;
}

}  // namespace

void WindowEvents::Deliver(CWnd& window) {
  QWidget* widget = window.widget();
  if (widget && !ForwarderOf(*widget)) new EventForwarder(*widget, window.GetSafeHwnd());
}

void WindowEvents::RequestPaint(CWnd& window) {
  if (QWidget* widget = window.widget()) {
    if (EventForwarder* forwarder = ForwarderOf(*widget)) forwarder->RequestPaint();
  }
}

}  // namespace ui
