#pragma once
// The capture window: a child window that shows the connected driver's live video at the
// preview rate, records it into the capture file, and answers the capture messages.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "platform/capture/CaptureService.h"
#include "platform/capture/Compression.h"
#include "platform/capture/Recording.h"

namespace capture {

class CaptureWindow : public QWidget {
 public:
  CaptureWindow(QWidget* parent, DriverList drivers);
  // A recording still running is ended, and its file completed, first.
  ~CaptureWindow() override;

  bool Connect(int index);
  void Disconnect();
  CaptureDriver* Driver() const { return connected_; }
  int DriverIndex() const { return connectedIndex_; }
  void SetPreviewRate(UINT milliseconds);
  void SetPreview(bool on);
  bool Previewing() const { return previewing_; }
  CAPTUREPARMS& SequenceParameters() { return parameters_; }

  // Recording into the capture file, in the background, by the sequence parameters.
  void SetCaptureFile(const std::string& fileName) { captureFile_ = fileName; }
  // False when no driver is connected, no capture file is named, a sequence is running
  // already, or the recording cannot start; SequenceResult() then says why.
  bool StartSequence();
  // Ends a running sequence; its file is completed in the background.
  void StopSequence();
  // From the start of a sequence until its file is complete.
  bool Capturing() const { return recording_ && recording_->Running(); }
  // Of the running or the last sequence; zeros before the first.
  RecordingProgress SequenceProgress() const { return recording_ ? recording_->Progress() : RecordingProgress{}; }
  // Why the last sequence did not start, or how it ended.
  SequenceReturn SequenceResult() const;

  // What a second of a sequence started now would take at most; 0 without a driver's frame.
  std::uint64_t SequenceBytesPerSecond() const;
  // capSetSequenceLead: the seconds kept before each sequence, and how many fit now.
  unsigned KeepSequenceLead(unsigned seconds);
  unsigned LeadSecondsThatFit() const;

  // Marks drawn over the frames (capSetChangeOverlay); null marks remove them.
  void SetChangeOverlay(const BYTE* marks, int width, int height);

  // The video compression dialog; its choice holds for later sequences of this window.
  bool ShowCompressionDialog();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowNewestFrame();
  void DetachRecording();
  std::optional<RecordingSetup> SetupForNewestFrame() const;
  void Feed(std::unique_ptr<Recording> recording);
  void TellRefusal(RecordingRefusal refusal);

  DriverList drivers_;
  CaptureDriver* connected_ = nullptr;
  int connectedIndex_ = -1;
  QTimer previewTimer_;
  bool previewing_ = false;
  std::shared_ptr<const Frame> shownFrame_;  // the bytes that shown_ reads
  QImage shown_;
  QImage overlay_;  // premultiplied; null while nothing is marked
  CAPTUREPARMS parameters_{};
  std::string captureFile_;
  Compression compression_;
  std::unique_ptr<Recording> recording_;  // the running or the last sequence
  SequenceReturn refusal_ = SequenceReturn::kRunning;  // of the last start, when it failed
  CaptureDriver* feeding_ = nullptr;      // the driver whose frames go to recording_
};

}  // namespace capture
