#include "platform/capture/CaptureWindow.h"

#include <QPainter>

namespace capture {

CaptureWindow::CaptureWindow(QWidget* parent, DriverList drivers) : QWidget(parent), drivers_(std::move(drivers)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  previewTimer_.setInterval(66);
  connect(&previewTimer_, &QTimer::timeout, this, [this] { ShowNewestFrame(); });
}

CaptureWindow::~CaptureWindow() { Disconnect(); }

bool CaptureWindow::Connect(int index) {
  if (index < 0 || index >= static_cast<int>(drivers_.size()) || index >= 10) return false;
  CaptureDriver* driver = drivers_[static_cast<std::size_t>(index)].get();
  if (driver != connected_) Disconnect();
  if (!driver->Connect()) return false;
  connected_ = driver;
  connectedIndex_ = index;
  return true;
}

void CaptureWindow::Disconnect() {
  if (connected_) connected_->Disconnect();
  connected_ = nullptr;
  connectedIndex_ = -1;
  shown_ = QImage();
}

void CaptureWindow::SetPreviewRate(UINT milliseconds) { previewTimer_.setInterval(static_cast<int>(milliseconds)); }

void CaptureWindow::SetPreview(bool on) {
  previewing_ = on;
  if (on) previewTimer_.start();
  else previewTimer_.stop();
}

void CaptureWindow::ShowNewestFrame() {
  if (!connected_) return;
  std::shared_ptr<const Frame> frame = connected_->LatestFrame();
  if (!frame) return;
  // The image keeps the frame alive while it is shown.
  shown_ = QImage(frame->pixels.data(), frame->width, frame->height, frame->stride, QImage::Format_BGR888,
                  [](void* keep) { delete static_cast<std::shared_ptr<const Frame>*>(keep); },
                  new std::shared_ptr<const Frame>(frame));
  update();
}

void CaptureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (shown_.isNull()) painter.fillRect(rect(), Qt::black);
  else painter.drawImage(QPoint(0, 0), shown_);
}

}  // namespace capture
