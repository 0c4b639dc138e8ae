#pragma once
// The capture window: a child window that shows the connected driver's live video at the
// preview rate and answers the capture messages.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/capture/CaptureService.h"

namespace capture {

class CaptureWindow : public QWidget {
 public:
  CaptureWindow(QWidget* parent, DriverList drivers);
  ~CaptureWindow() override;

  bool Connect(int index);
  void Disconnect();
  CaptureDriver* Driver() const { return connected_; }
  int DriverIndex() const { return connectedIndex_; }
  void SetPreviewRate(UINT milliseconds);
  void SetPreview(bool on);
  bool Previewing() const { return previewing_; }
  CAPTUREPARMS& SequenceParameters() { return parameters_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowNewestFrame();

  DriverList drivers_;
  CaptureDriver* connected_ = nullptr;
  int connectedIndex_ = -1;
  QTimer previewTimer_;
  bool previewing_ = false;
  QImage shown_;
  CAPTUREPARMS parameters_{};
};

}  // namespace capture
