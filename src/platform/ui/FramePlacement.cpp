#include "platform/ui/FramePlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "platform/ui/Window.h"

namespace ui {
namespace {

// Along each axis the frame of a client area of `size` lies wholly inside the available area
// when it fits there, else it starts where the area starts.
QPoint Fitted(const QWidget& window, QPoint place, QSize size) {
  const QRect area = AvailableArea(&window);
  const QSize frame = size.grownBy(FrameMargins(window));
  auto fit = [](int at, int length, int start, int room) {
    return length <= room ? std::clamp(at, start, start + room - length) : start;
  };
  return {fit(place.x(), frame.width(), area.x(), area.width()), fit(place.y(), frame.height(), area.y(), area.height())};
}

// Qt puts a frame where it is asked only once it knows the frame's extents. Asked before the
// window manager has framed a shown window, it would put the client area there and the title
// bar above it, so the place is given once more when the window first appears and, when the
// window manager had not framed it yet by then (a busy machine), once more when it has.
class PendingPlace final : public QObject {
 public:
  // Until the window is framed, Qt may still report the size it had when it was shown.
  PendingPlace(QWidget& window, QPoint place) : QObject(&window), window_(window), place_(place), size_(window.size()) {
    window.windowHandle()->installEventFilter(this);
  }
  QRect Target() const { return QRect(Fitted(window_, place_, size_), size_.grownBy(FrameMargins(window_))); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWindow* handle = window_.windowHandle();
    if (watched != handle) return false;
    const bool framed = !handle->frameMargins().isNull();
    if (!exposed_) {
      if (event->type() != QEvent::Expose || !handle->isExposed()) return false;
      exposed_ = true;
      window_.move(Fitted(window_, place_, size_));
      // Without a window manager no frame ever comes; the wait ends the watch then.
      if (framed) Finish();
      else QTimer::singleShot(kFramingWait, this, [this] { Finish(); });
    } else if (framed && (event->type() == QEvent::Move || event->type() == QEvent::Expose)) {
      window_.move(Fitted(window_, place_, size_));
      Finish();
    }
    return false;
  }

 private:
  static constexpr std::chrono::milliseconds kFramingWait{3000};

  void Finish() {
    if (QWindow* handle = window_.windowHandle()) handle->removeEventFilter(this);
    deleteLater();
  }

  QWidget& window_;  // the parent: this object goes with it
  QPoint place_;
  QSize size_;
  bool exposed_ = false;
};

PendingPlace* PendingPlaceOf(const QWidget& window) {
  for (QObject* child : window.children()) {
    if (auto* pending = dynamic_cast<PendingPlace*>(child)) return pending;
  }
  return nullptr;
}

// Centres the dialog when it is shown: then its size is final and it is not yet on the screen.
class CentringOnShow final : public QObject {
 public:
  explicit CentringOnShow(QWidget& dialog) : QObject(&dialog) { dialog.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || !dialog || watched != parent()) return false;
    dialog->removeEventFilter(this);
    deleteLater();
    if (const QWidget* owner = dialog->parentWidget()) {
      const QRect over = FrameRect(*owner->window());
      const QSize frame = dialog->size().grownBy(FrameMargins(*dialog));
      PlaceFrame(*dialog, over.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    return false;
  }
};

}  // namespace

void CentreOverOwner(QWidget& dialog) { new CentringOnShow(dialog); }

QMargins FrameMargins(const QWidget& window) {
  const QWindow* own = window.windowHandle();
  if (own && !own->frameMargins().isNull()) return own->frameMargins();
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    const QWindow* handle = other->windowHandle();
    if (other->isVisible() && handle && !handle->frameMargins().isNull()) return handle->frameMargins();
  }
  // No window manager has framed a window of ours: a title bar alone.
  return QMargins(0, GetSystemMetrics(SM_CYCAPTION), 0, 0);
}

QRect FrameRect(const QWidget& window) {
  if (const PendingPlace* pending = PendingPlaceOf(window)) return pending->Target();
  return QRect(window.frameGeometry().topLeft(), window.size().grownBy(FrameMargins(window)));
}

void PlaceFrame(QWidget& window, QPoint place) {
  delete PendingPlaceOf(window);
  window.move(Fitted(window, place, window.size()));
  const QWindow* handle = window.windowHandle();
  if (window.isVisible() && handle && (!handle->isExposed() || handle->frameMargins().isNull())) {
    new PendingPlace(window, place);
  }
}

QRect AvailableArea(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace ui
