/*
 * Lets the user pick a compressor and a quality and hands the pair back as one value. The
 * constructor fills both widgets from the current choice, and that choice is not changed here: the
 * caller reads ChosenCompression once the dialog was accepted. A compressor's row doubles as its
 * Kind value in both directions, so rows and enumerators must stay in the same order.
 */
#include "platform/capture/CompressionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace capture {
namespace {

// Rows of the compressor box, in the order of Compression::Kind.
constexpr int kUncompressedRow = 0;

}  // namespace

CompressionDialog::CompressionDialog(QWidget* parent, const Compression& current)
    : QDialog(parent), compressorBox_(new QComboBox(this)), qualityBox_(new QSpinBox(this)) {
  setWindowTitle("Video Compression");
  setModal(true);
  compressorBox_->addItem(kUncompressedText);
  compressorBox_->addItem(kMotionJpegText);
  compressorBox_->addItem(kH264Text);
  compressorBox_->setCurrentIndex(static_cast<int>(current.kind));
  // The range goes first: a new spin box ends at 99, so a current quality of 100 would be cut.
  qualityBox_->setRange(1, 100);
  qualityBox_->setValue(current.quality);
  // Full frames have no quality to set.
  const auto enableQuality = [this](int row) { qualityBox_->setEnabled(row != kUncompressedRow); };
  // Called once by hand, because the row was set before the signal is connected.
  enableQuality(compressorBox_->currentIndex());
  connect(compressorBox_, &QComboBox::currentIndexChanged, this, enableQuality);

  auto* form = new QFormLayout;
  form->addRow("Compressor:", compressorBox_);
  form->addRow("Quality:", qualityBox_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

Compression CompressionDialog::ChosenCompression() const {
  Compression chosen;
  chosen.kind = static_cast<Compression::Kind>(compressorBox_->currentIndex());
  chosen.quality = qualityBox_->value();
  return chosen;
}

}  // namespace capture
