#pragma once
// The capture service's video compression dialog (WM_CAP_DLG_VIDEOCOMPRESSION). Its widgets
// are open to the caller, so that tests can choose as a user would before they accept.

#include <QDialog>

#include "platform/capture/Compression.h"

class QComboBox;
class QSpinBox;

namespace capture {

class CompressionDialog final : public QDialog {
 public:
  static constexpr const char* kUncompressedText = "Full Frames (Uncompressed)";
  static constexpr const char* kMotionJpegText = "Motion JPEG";
  static constexpr const char* kH264Text = "H.264";

  CompressionDialog(QWidget* parent, const Compression& current);

  QComboBox* CompressorBox() const { return compressorBox_; }
  QSpinBox* QualityBox() const { return qualityBox_; }
  Compression ChosenCompression() const;

 private:
  QComboBox* compressorBox_;
  QSpinBox* qualityBox_;
};

}  // namespace capture
