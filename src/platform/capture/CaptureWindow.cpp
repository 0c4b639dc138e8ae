/*
 * Holds the drivers, of which at most one is connected, previews its frames and records them. The
 * preview fetches the newest frame on a timer in the user-interface thread, while a Recording is
 * the driver's frame listener and is handed every frame on the streaming thread. A recording must
 * therefore be detached from its driver before it is destroyed; feeding_ remembers which driver
 * that is. A sequence either begins a file in a recording that already keeps a lead, or gets a new
 * recording. Without a recording, refusal_ tells why the last start failed.
 */
#include "platform/capture/CaptureWindow.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/capture/CompressionDialog.h"
#include "platform/capture/RecordingRates.h"
#include "platform/ui/WindowAccess.h"
#include "platform/ui/FramePlacement.h"

namespace capture {

CaptureWindow::CaptureWindow(QWidget* parent, DriverList drivers) : QWidget(parent), drivers_(std::move(drivers)) {
  // paintEvent covers the whole window each time, so Qt need not clear it first, which would
  // flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // About 15 pictures a second (1000 / 66) until SetPreviewRate changes it.
  previewTimer_.setInterval(66);
  connect(&previewTimer_, &QTimer::timeout, this, [this] { ShowNewestFrame(); });
}

CaptureWindow::~CaptureWindow() {
  // Stops the driver's frames first, so that none reaches the recording while it is destroyed.
  Disconnect();
  recording_.reset();
}

bool CaptureWindow::Connect(int index) {
  // Numbers above 9 are refused even when more drivers were found: of twelve, index 10 cannot be
  // connected.
  if (index < 0 || index >= static_cast<int>(drivers_.size()) || index >= 10) return false;
  CaptureDriver* driver = drivers_[static_cast<std::size_t>(index)].get();
  if (!driver->Connect()) return false;
  // A driver that answers replaces the earlier connection; one that does not leaves it alone,
  // so the last driver that answered stays connected.
  if (driver != connected_) Disconnect();
  // Connecting the connected driver again has skipped Disconnect, so its sequence and its lead go
  // on.
  connected_ = driver;
  connectedIndex_ = index;
  return true;
}

void CaptureWindow::Disconnect() {
  // Must come before StopSequence, which leaves a recording that still keeps a lead attached to
  // the driver.
  if (recording_) recording_->EndKeeping();
  StopSequence();
  if (connected_) connected_->Disconnect();
  connected_ = nullptr;
  connectedIndex_ = -1;
  // The image points into the pixels of shownFrame_, so it is dropped before the frame.
  shown_ = QImage();
  shownFrame_.reset();
}

void CaptureWindow::SetPreviewRate(UINT milliseconds) { previewTimer_.setInterval(static_cast<int>(milliseconds)); }

void CaptureWindow::SetPreview(bool on) {
  previewing_ = on;
  if (on) previewTimer_.start();
  else previewTimer_.stop();
}

bool CaptureWindow::StartSequence() {
  // Returns before refusal_ is touched: asking again during a sequence does not disturb its
  // result.
  if (recording_ && !recording_->Stopped()) return false;
  // Each reason is set ahead of the check it belongs to, so an early return leaves the right one
  // behind.
  refusal_ = SequenceReturn::kNoPicture;
  if (!connected_) return false;
  refusal_ = SequenceReturn::kCannotCreate;
  if (captureFile_.empty()) return false;
  // 0 stands for no limit.
  const unsigned limit = parameters_.fLimitEnabled ? parameters_.wTimeLimit : 0;
  // A recording that keeps a lead counts as stopped between files but is still fed, so the file
  // begins in it, with the pictures from before this call. This holds only while the same driver
  // feeds it.
  if (recording_ && recording_->Keeps() && feeding_ == connected_) {
    RecordingRefusal refusal = RecordingRefusal::kNone;
    if (!recording_->BeginFile(captureFile_, limit, refusal)) {
      TellRefusal(refusal);
      return false;
    }
    refusal_ = SequenceReturn::kRunning;
    return true;
  }
  if (recording_) {
    DetachRecording();
    // Waits only for the end of a file that is being completed, to the same name perhaps.
    recording_.reset();
  }
  refusal_ = SequenceReturn::kNoPicture;
  std::optional<RecordingSetup> setup = SetupForNewestFrame();
  if (!setup) return false;
  setup->fileName = captureFile_;
  setup->timeLimitSeconds = limit;
  RecordingRefusal refusal = RecordingRefusal::kNone;
  std::unique_ptr<Recording> recording = Recording::Start(*setup, refusal);
  if (!recording) {
    TellRefusal(refusal);
    return false;
  }
  refusal_ = SequenceReturn::kRunning;
  Feed(std::move(recording));
  return true;
}

unsigned CaptureWindow::KeepSequenceLead(unsigned seconds) {
  if (seconds == 0) {
    if (recording_ && recording_->Keeps()) recording_->EndKeeping();
    return 0;
  }
  // A running sequence is never replaced by a new lead; the answer is then 0.
  if (!connected_ || (recording_ && !recording_->Stopped())) return 0;
  // Asked for 10 seconds when 6 fit, this keeps and returns 6. When nothing fits, an earlier
  // recording stays untouched.
  const unsigned kept = std::min(seconds, LeadSecondsThatFit());
  if (kept == 0) return 0;
  if (recording_) {
    // The old recording goes before the new one is set up, so when the setup fails there is none
    // at all.
    DetachRecording();
    recording_.reset();
  }
  const std::optional<RecordingSetup> setup = SetupForNewestFrame();
  if (!setup) return 0;
  RecordingRefusal refusal = RecordingRefusal::kNone;
  std::unique_ptr<Recording> recording = Recording::Keep(*setup, kept, refusal);
  if (!recording) return 0;
  Feed(std::move(recording));
  return kept;
}

// Without the qualifier the member's own name would hide the free function.
unsigned CaptureWindow::LeadSecondsThatFit() const { return capture::LeadSecondsThatFit(SequenceBytesPerSecond(), compression_); }

// Asking for no listener tells whether the driver can hand out its frames at all.
std::optional<RecordingSetup> CaptureWindow::SetupForNewestFrame() const {
  // This also takes the frames away from any present listener, so both callers let go of the old
  // recording first. They have also checked that connected_ is not null.
  if (!connected_->SetFrameListener(nullptr)) return std::nullopt;
  const std::shared_ptr<const Frame> frame = connected_->LatestFrame();
  if (!frame) return std::nullopt;
  RecordingSetup setup;
  setup.size = {frame->width, frame->height};
  if (frame->rateNumerator > 0) {
    setup.rateNumerator = frame->rateNumerator;
    setup.rateDenominator = frame->rateDenominator;
  } else {
    // A camera of variable rate is recorded at the rate the parameters ask for.
    setup.rateNumerator = 1000000;
    // The default of 66667 microseconds gives 1000000 / 66667, about 15 frames a second.
    setup.rateDenominator = static_cast<int>(parameters_.dwRequestMicroSecPerFrame);
  }
  setup.compression = compression_;
  setup.withAudio = parameters_.fCaptureAudio != FALSE;
  return setup;
}

// Needs a connected driver. The recording is stored before the driver learns of it, since frames
// may arrive on the streaming thread at once.
void CaptureWindow::Feed(std::unique_ptr<Recording> recording) {
  recording_ = std::move(recording);
  connected_->SetFrameListener(recording_.get());
  feeding_ = connected_;
}

void CaptureWindow::TellRefusal(RecordingRefusal refusal) {
  refusal_ = refusal == RecordingRefusal::kDiskFull      ? SequenceReturn::kDiskFull
             : refusal == RecordingRefusal::kCannotCreate ? SequenceReturn::kCannotCreate
                                                          : SequenceReturn::kUnsupported;
}

std::uint64_t CaptureWindow::SequenceBytesPerSecond() const {
  const std::shared_ptr<const Frame> frame = connected_ != nullptr ? connected_->LatestFrame() : nullptr;
  if (!frame) return 0;
  // The same choice of rate as in SetupForNewestFrame: 30000 / 1001 gives 29.97, and a variable
  // rate falls back on the parameters. The lower bound of 1 prevents a division by zero.
  const double framesPerSecond =
      frame->rateNumerator > 0 ? static_cast<double>(frame->rateNumerator) / std::max(frame->rateDenominator, 1)
                               : 1e6 / std::max<double>(parameters_.dwRequestMicroSecPerFrame, 1);
  return RecordingBytesPerSecond({frame->width, frame->height}, framesPerSecond, compression_,
                                 parameters_.fCaptureAudio != FALSE);
}

SequenceReturn CaptureWindow::SequenceResult() const {
  if (!recording_) return refusal_;
  switch (recording_->Progress().end) {
    case RecordingEnd::kRunning:
      return SequenceReturn::kRunning;
    case RecordingEnd::kStopped:
      return SequenceReturn::kStopped;
    case RecordingEnd::kTimeLimit:
      return SequenceReturn::kTimeLimit;
    case RecordingEnd::kDiskFull:
      return SequenceReturn::kDiskFull;
    case RecordingEnd::kFileTooLarge:
      return SequenceReturn::kFileTooLarge;
    case RecordingEnd::kWriteFailed:
      return SequenceReturn::kWriteFailed;
    case RecordingEnd::kCameraStopped:
      return SequenceReturn::kCameraStopped;
    case RecordingEnd::kEncoderFailed:
      return SequenceReturn::kCompressionFailed;
  }
  // Only a value outside the cases above gets here; without a default label a compiler can warn
  // when a new RecordingEnd has no case.
  return SequenceReturn::kStopped;
}

// A keeping recording goes on keeping after its file.
void CaptureWindow::StopSequence() {
  if (recording_ && recording_->Keeps() && feeding_ == connected_) {
    recording_->Stop();
    return;
  }
  // Detached first, so that no frame is handed to a recording that is being stopped.
  DetachRecording();
  if (recording_) recording_->Stop();
}

// Once SetFrameListener(nullptr) returns, the recording is neither running in OnFrame nor called
// again, so it may be destroyed. Calling this with nothing attached does nothing.
void CaptureWindow::DetachRecording() {
  if (feeding_) feeding_->SetFrameListener(nullptr);
  feeding_ = nullptr;
}

bool CaptureWindow::ShowCompressionDialog() {
  CompressionDialog dialog(ui::DialogOwner(window()), compression_);
  ui::CentreOverOwner(dialog);
  // Used by the next recording that is set up; one that exists keeps its own. A cancelled dialog
  // changes nothing, yet still answers true, as it was shown.
  if (dialog.exec() == QDialog::Accepted) compression_ = dialog.ChosenCompression();
  return true;
}

// Runs at the preview rate, but draws only a frame not shown yet, and only while the window
// can be seen (shown, and its top-level window not minimised). Four bytes a pixel are drawn
// as they lie; three need a conversion per paint.
void CaptureWindow::ShowNewestFrame() {
  const QWindow* topLevel = window()->windowHandle();
  if (!connected_ || !isVisible() || topLevel == nullptr || !topLevel->isExposed()) return;
  std::shared_ptr<const Frame> frame = connected_->LatestFrame();
  // Comparing pointers is enough to know a frame again: shownFrame_ keeps the old one alive, so
  // its address cannot be reused.
  if (!frame || frame == shownFrame_ || !frame->IsWhole()) return;
  shownFrame_ = std::move(frame);
  // QImage copies nothing here, so shownFrame_ must live as long as shown_. Both change within
  // this call, with no paint in between.
  shown_ = QImage(shownFrame_->pixels.data(), shownFrame_->width, shownFrame_->height, shownFrame_->stride,
                  shownFrame_->bytesPerPixel == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  update();
}

// Changed pixels in half-transparent magenta, the area's outline in opaque yellow: colours a
// camera scene rarely has.
void CaptureWindow::SetChangeOverlay(const BYTE* marks, int width, int height) {
  if (!marks || width <= 0 || height <= 0) {
    if (overlay_.isNull()) return;
    overlay_ = QImage();
    update();
    return;
  }
  // An image of the right size is reused uncleared, because the loop below writes every pixel.
  if (overlay_.width() != width || overlay_.height() != height)
    overlay_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  // Indexed by mark. Premultiplied colours are scaled by their alpha: magenta's 0xFF in red and
  // blue becomes 0x80 at alpha 0x80.
  constexpr QRgb kColours[] = {0x00000000u, 0x80800080u, 0xFFFFFF00u};  // premultiplied ARGB
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(overlay_.scanLine(y));
    const BYTE* row = marks + static_cast<std::size_t>(y) * width;
    // A byte beyond kOutlineMark, say 7, is drawn as no mark instead of reading past the table.
    for (int x = 0; x < width; ++x) line[x] = kColours[row[x] <= kOutlineMark ? row[x] : kNoMark];
  }
  update();
}

void CaptureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (shown_.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  QRect target(QPoint(0, 0), shown_.size());
  if (shown_.size() != size()) {
    // A window smaller than the video (one that the screen could not hold) shows all of it.
    const QSize fitted = shown_.size().scaled(size(), Qt::KeepAspectRatio);
    // Centred, with black bars around it: a 640 x 480 picture in a 400 x 400 window becomes 400 x
    // 300 at (0, 50).
    target = QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
  }
  painter.drawImage(target, shown_);
  // Both images share one target, so the marks stay on their pixels at any scale. Marks for
  // another picture size, as after a change of format, are left out.
  if (!overlay_.isNull() && overlay_.size() == shown_.size()) painter.drawImage(target, overlay_);
}

}  // namespace capture
