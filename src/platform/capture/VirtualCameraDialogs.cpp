/*
 * Builds the camera's source and format dialogs and reads the choices back from their widgets.
 * Rows are added in the order of the caller's list, so a row index is all that is needed to find
 * the chosen entry again. Nothing is applied to the camera here: the caller runs the dialog and
 * asks for the choice once it is accepted.
 */
#include "platform/capture/VirtualCameraDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/capture/VirtualCameraScene.h"

namespace capture {
namespace {

void AddOkCancel(QDialog* dialog, QLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace

VirtualCameraSourceDialog::VirtualCameraSourceDialog(QWidget* parent, const std::vector<std::string>& sceneTexts,
                                                     int currentScene, int noiseAmplitude)
    : QDialog(parent), sceneBox_(new QComboBox(this)), noiseBox_(new QSpinBox(this)) {
  setWindowTitle("Video Source");
  setModal(true);
  for (const std::string& text : sceneTexts) sceneBox_->addItem(QString::fromStdString(text));
  sceneBox_->setCurrentIndex(currentScene);
  // The range comes before the value because the spin box clamps to the range in force: a noise of
  // 7 would show as 5.
  noiseBox_->setRange(0, VirtualCameraScene::kMaxNoiseAmplitude);
  noiseBox_->setValue(noiseAmplitude);

  // Needs no parent, as addLayout hands it to the outer layout.
  auto* form = new QFormLayout;
  form->addRow("Scene:", sceneBox_);
  form->addRow("Sensor noise:", noiseBox_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  AddOkCancel(this, layout);
}

// -1 when the box has no rows, so callers check it before indexing.
int VirtualCameraSourceDialog::ChosenScene() const { return sceneBox_->currentIndex(); }

int VirtualCameraSourceDialog::ChosenNoise() const { return noiseBox_->value(); }

VirtualCameraFormatDialog::VirtualCameraFormatDialog(QWidget* parent, const std::vector<FrameSize>& sizes,
                                                     FrameSize current)
    : QDialog(parent), sizes_(sizes), sizeList_(new QListWidget(this)) {
  setWindowTitle("Video Format");
  setModal(true);
  for (const FrameSize& size : sizes_) {
    sizeList_->addItem(QString("%1 x %2").arg(size.width).arg(size.height));
    // The row just added is the last: after the third size, count() is 3 and the row 2.
    if (size == current) sizeList_->setCurrentRow(sizeList_->count() - 1);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sizeList_);
  AddOkCancel(this, layout);
}

std::optional<FrameSize> VirtualCameraFormatDialog::ChosenSize() const {
  const int row = sizeList_->currentRow();
  // currentRow() is -1 without a current row, as in an empty list.
  if (row < 0 || row >= static_cast<int>(sizes_.size())) return std::nullopt;
  return sizes_[row];
}

}  // namespace capture
