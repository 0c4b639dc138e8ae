/*
 * Keeps a window's drawing in image_ and paints it through a child widget that covers the window.
 * Image, Erase and the resize filter go through FollowWindowSize, so image and widget take the
 * window's size before they are used.
 */
#include "platform/gdi/ClientSurface.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/gdi/PixelDrawing.h"

namespace gdi {

ClientSurface& ClientSurface::Of(QWidget& window) {
  // Looking at direct children only keeps the surface of a nested child window from being taken
  // for this window's own.
  if (auto* surface = window.findChild<ClientSurface*>(QString(), Qt::FindDirectChildrenOnly)) return *surface;
  return *new ClientSurface(window);  // owned by the window
}

ClientSurface::ClientSurface(QWidget& window) : QWidget(&window), window_(window) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Every pixel is painted from the image, so Qt needs nothing beneath it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  window.installEventFilter(this);
  FollowWindowSize();
  lower();
  show();
}

QImage& ClientSurface::Image() {
  FollowWindowSize();
  return image_;
}

void ClientSurface::Erase() {
  FollowWindowSize();
  image_.fill(Background());
  update();
}

bool ClientSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize) FollowWindowSize();
  // The event is only observed; returning false lets the window handle its own resize.
  return false;
}

void ClientSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), image_, event->rect());
}

QColor ClientSurface::Background() const { return window_.palette().color(window_.backgroundRole()); }

void ClientSurface::FollowWindowSize() {
  const QSize size = window_.size();
  if (image_.size() == size) return;
  QImage resized(size, QImage::Format_RGB32);
  resized.fill(Background());
  // What fits both sizes stays in place; what a smaller window cuts off is lost, even if it grows
  // again.
  CopyPixels(image_, image_.rect(), resized, QPoint(0, 0));
  image_ = std::move(resized);
  setGeometry(QRect(QPoint(0, 0), size));
}

}  // namespace gdi
