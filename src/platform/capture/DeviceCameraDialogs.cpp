/*
 * Shows two modal dialogs, one that works on the device live and one that only collects a choice.
 * In the source dialog each edit goes through Apply: the value is set on the device, read back and
 * shown, and the enabled state of all editors is refreshed; cancelling writes the opening values
 * back. In the format dialog the size decides the encodings and the encoding decides the rates, so
 * a change runs down that chain, and the caller reads ChosenFormat afterwards.
 */
#include "platform/capture/DeviceCameraDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace capture {
namespace {

QString SizeText(FrameSize size) { return QString("%1 x %2").arg(size.width).arg(size.height); }

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

DeviceSourceDialog::DeviceSourceDialog(QWidget* parent, DeviceControls& controls)
    : QDialog(parent), controls_(controls), defaultsButton_(new QPushButton("Defaults", this)) {
  setWindowTitle("Video Source");
  setModal(true);
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < controls_.List().size(); ++i) {
    // Read before the editor is made, because AddEditor shows this value and reject returns to it.
    // opening_, editors_ and sliders_ all share the index of the control list.
    opening_.push_back(controls_.Value(i));
    AddEditor(i, form);
  }
  ShowWhichAreActive();
  // Defaults reach the device at once, yet Cancel still undoes them, since opening_ is left alone.
  connect(defaultsButton_, &QPushButton::clicked, this, [this] {
    for (std::size_t i = 0; i < controls_.List().size(); ++i) Apply(i, controls_.List()[i].defaultValue);
  });

  auto* buttons = OkCancel(this);
  // A button in the reset role neither accepts nor rejects, so the dialog stays open after it.
  buttons->addButton(defaultsButton_, QDialogButtonBox::ResetRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void DeviceSourceDialog::AddEditor(std::size_t index, QFormLayout* form) {
  const DeviceControl& control = controls_.List()[index];
  const QString label = QString::fromStdString(control.name) + ":";
  QSlider* slider = nullptr;
  QWidget* editor = nullptr;
  switch (control.kind) {
    case ControlKind::kInteger: {
      auto* spin = new QSpinBox(this);
      slider = new QSlider(Qt::Horizontal, this);
      // Typed digits apply once the number is complete, not digit by digit.
      spin->setKeyboardTracking(false);
      spin->setRange(control.minimum, control.maximum);
      spin->setSingleStep(control.step);
      slider->setRange(control.minimum, control.maximum);
      slider->setSingleStep(control.step);
      // A tenth of the range, but at least one step: 0 to 255 by 1 pages by 25, while 0 to 4 would
      // give 0 and is raised to 1.
      slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
      // The slider only moves the spin box, and the spin box alone applies, so one move is written
      // once; Show brings the slider along afterwards. Both are connected after the ranges are
      // set: a range of 10 to 20 lifts a new spin box from 0 to 10, which would otherwise be
      // written to the device.
      connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
      connect(spin, &QSpinBox::valueChanged, this, [this, index](int value) { Apply(index, value); });
      auto* row = new QHBoxLayout;
      row->addWidget(slider, 1);
      row->addWidget(spin);
      form->addRow(label, row);
      editor = spin;
      break;
    }
    case ControlKind::kBoolean: {
      auto* check = new QCheckBox(this);
      connect(check, &QCheckBox::toggled, this, [this, index](bool on) { Apply(index, on ? 1 : 0); });
      form->addRow(label, check);
      editor = check;
      break;
    }
    case ControlKind::kMenu: {
      auto* box = new QComboBox(this);
      // The control's value travels as item data, as it need not equal the row: in a menu of the
      // values 1 and 3, row 1 applies 3.
      for (const auto& [value, text] : control.menu) box->addItem(QString::fromStdString(text), value);
      // Connected only once the box is filled, because the first item added becomes current and
      // would be applied to the device.
      connect(box, &QComboBox::currentIndexChanged, this,
              [this, index, box](int row) { Apply(index, box->itemData(row).toInt()); });
      form->addRow(label, box);
      editor = box;
      break;
    }
  }
  // Both lists grow for each control, with a null slider for the kinds that have none, so that the
  // indexes stay aligned. This must come before Show, which looks the editor up.
  editors_.push_back(editor);
  sliders_.push_back(slider);
  Show(index, opening_[index].value_or(control.defaultValue));
}

// Shows `value` without applying it again.
void DeviceSourceDialog::Show(std::size_t index, int value) {
  QWidget* editor = editors_[index];
  // Show also runs inside Apply, which an editor's own signal has called; unblocked, a value
  // corrected by the device would start another Apply.
  const QSignalBlocker blockEditor(editor);
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    const QSignalBlocker blockSlider(sliders_[index]);
    spin->setValue(value);
    sliders_[index]->setValue(value);
  } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
    check->setChecked(value != 0);
  } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // A value missing from the menu is found at -1, which leaves the box without a selection.
    box->setCurrentIndex(box->findData(value));
  }
}

// The editor then shows what the device holds, which may differ from what was asked (a value
// off the control's step, a refused one).
void DeviceSourceDialog::Apply(std::size_t index, int value) {
  controls_.SetValue(index, value);
  // If the control cannot be read back, the value asked for stays on show.
  Show(index, controls_.Value(index).value_or(value));
  // One control can switch others on or off, as automatic exposure does with exposure time, so all
  // editors are checked after each change.
  ShowWhichAreActive();
}

void DeviceSourceDialog::ShowWhichAreActive() {
  for (std::size_t i = 0; i < editors_.size(); ++i) {
    const bool active = controls_.IsActive(i);
    editors_[i]->setEnabled(active);
    if (sliders_[i] != nullptr) sliders_[i]->setEnabled(active);
  }
}

// Escape and closing the window arrive here as well as Cancel. Only controls that differ from
// their opening value are written; one that was unreadable at opening has nothing to return to and
// is left as it is.
void DeviceSourceDialog::reject() {
  for (std::size_t i = 0; i < opening_.size(); ++i) {
    if (opening_[i] && controls_.Value(i) != opening_[i]) controls_.SetValue(i, *opening_[i]);
  }
  QDialog::reject();
}

DeviceFormatDialog::DeviceFormatDialog(QWidget* parent, std::vector<DeviceFormat> formats,
                                       const std::optional<DeviceFormatChoice>& current)
    : QDialog(parent),
      formats_(std::move(formats)),
      sizeList_(new QListWidget(this)),
      encodingBox_(new QComboBox(this)),
      rateBox_(new QComboBox(this)) {
  setWindowTitle("Video Format");
  setModal(true);
  // Each size is listed once, in order of first appearance, and its place in sizes_ is its row in
  // the list. Two encodings at 640 x 480 and one at 1280 x 720 make two rows.
  for (const DeviceFormat& format : formats_) {
    if (std::find(sizes_.begin(), sizes_.end(), format.size) == sizes_.end()) sizes_.push_back(format.size);
  }
  for (const FrameSize& size : sizes_) sizeList_->addItem(SizeText(size));
  if (current) {
    const auto found = std::find(sizes_.begin(), sizes_.end(), current->size);
    if (found != sizes_.end()) sizeList_->setCurrentRow(static_cast<int>(found - sizes_.begin()));
    // No signal is connected yet, so the chain is run by hand and in order: the encodings need the
    // size row, the rates need the selected encoding.
    ShowEncodings();
    encodingBox_->setCurrentIndex(encodingBox_->findText(QString::fromStdString(current->encoding)));
    ShowRates();
    if (current->rate) {
      rateBox_->setCurrentIndex(rateBox_->findText(QString::fromStdString(FrameRateText(*current->rate))));
    }
  } else {
    ShowEncodings();
  }
  connect(sizeList_, &QListWidget::currentRowChanged, this, [this] { ShowEncodings(); });
  connect(encodingBox_, &QComboBox::currentIndexChanged, this, [this] { ShowRates(); });

  auto* form = new QFormLayout;
  form->addRow("Pixel format:", encodingBox_);
  form->addRow("Frame rate:", rateBox_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sizeList_);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

// Keeps the encoding shown before where the new size has it, else offers the cheapest.
void DeviceFormatDialog::ShowEncodings() {
  const QString previous = encodingBox_->currentText();
  // Without the block, clear() would trigger ShowRates while no encoding is selected; that would
  // empty the rate box, and the rate shown before would be lost. ShowRates runs once at the end
  // instead.
  const QSignalBlocker block(encodingBox_);
  encodingBox_->clear();
  const int row = sizeList_->currentRow();
  if (row >= 0 && row < static_cast<int>(sizes_.size())) {
    for (std::size_t i = 0; i < formats_.size(); ++i) {
      if (formats_[i].size == sizes_[row]) {
        // The item carries its index in formats_, by which SelectedFormat finds the format again.
        encodingBox_->addItem(QString::fromStdString(formats_[i].encoding), static_cast<int>(i));
      }
    }
  }
  // An encoding the new size lacks is found at -1, which max turns into row 0. In an empty box
  // nothing gets selected.
  encodingBox_->setCurrentIndex(std::max(0, encodingBox_->findText(previous)));
  ShowRates();
}

// Keeps the rate shown before where the new encoding has it, else offers the preferred one.
void DeviceFormatDialog::ShowRates() {
  const QString previous = rateBox_->currentText();
  rateBox_->clear();
  const DeviceFormat* format = SelectedFormat();
  if (format != nullptr) {
    // Rows keep the order of format->rates, because ChosenFormat uses the row as an index into it.
    for (const FrameRate& rate : format->rates) rateBox_->addItem(QString::fromStdString(FrameRateText(rate)));
  }
  int row = rateBox_->findText(previous);
  if (row < 0 && format != nullptr) {
    if (const std::optional<FrameRate> preferred = PreferredRate(*format)) {
      row = rateBox_->findText(QString::fromStdString(FrameRateText(*preferred)));
    }
  }
  // The row may still be -1, when there is no format or no preferred rate; ChosenFormat then
  // leaves the rate empty.
  rateBox_->setCurrentIndex(row);
  rateBox_->setEnabled(rateBox_->count() > 1);
}

// Null while no encoding is selected. The pointer leads into formats_, so it must not outlive the
// dialog.
const DeviceFormat* DeviceFormatDialog::SelectedFormat() const {
  const QVariant index = encodingBox_->currentData();
  if (!index.isValid()) return nullptr;
  const int i = index.toInt();
  return i >= 0 && i < static_cast<int>(formats_.size()) ? &formats_[i] : nullptr;
}

std::optional<DeviceFormatChoice> DeviceFormatDialog::ChosenFormat() const {
  const DeviceFormat* format = SelectedFormat();
  if (format == nullptr || sizeList_->currentRow() < 0) return std::nullopt;
  DeviceFormatChoice choice{format->size, format->encoding, std::nullopt};
  const int row = rateBox_->currentIndex();
  if (row >= 0 && row < static_cast<int>(format->rates.size())) choice.rate = format->rates[row];
  return choice;
}

}  // namespace capture
