#pragma once
// A camera's own modal dialogs. Their widgets are open to the caller, so that tests can make a
// choice as a user would before they close them.

#include <QDialog>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/capture/DeviceControls.h"
#include "platform/capture/DeviceFormats.h"

class QComboBox;
class QFormLayout;
class QListWidget;
class QPushButton;
class QSlider;

namespace capture {

// Video source: every control of the camera with its range, applied as it is moved. Cancel
// puts back the values the dialog opened with; Defaults sets each control to its default.
class DeviceSourceDialog final : public QDialog {
 public:
  DeviceSourceDialog(QWidget* parent, DeviceControls& controls);

  // The editor of control `index`: a QSpinBox (with a slider beside it) for a number, a
  // QCheckBox for a switch, a QComboBox for a menu.
  QWidget* Editor(std::size_t index) const { return editors_.at(index); }
  QPushButton* DefaultsButton() const { return defaultsButton_; }

  void reject() override;

 private:
  void AddEditor(std::size_t index, QFormLayout* form);
  void Show(std::size_t index, int value);
  void Apply(std::size_t index, int value);
  void ShowWhichAreActive();

  DeviceControls& controls_;
  std::vector<std::optional<int>> opening_;
  std::vector<QWidget*> editors_;
  std::vector<QSlider*> sliders_;  // null beside editors that are not numbers
  QPushButton* defaultsButton_;
};

// Video format: the sizes the camera offers and, at the chosen size, its encodings (cheapest
// first) and their frame rates.
class DeviceFormatDialog final : public QDialog {
 public:
  DeviceFormatDialog(QWidget* parent, std::vector<DeviceFormat> formats,
                     const std::optional<DeviceFormatChoice>& current);

  QListWidget* SizeList() const { return sizeList_; }
  QComboBox* EncodingBox() const { return encodingBox_; }
  QComboBox* RateBox() const { return rateBox_; }
  // Nothing when no size is selected.
  std::optional<DeviceFormatChoice> ChosenFormat() const;

 private:
  void ShowEncodings();
  void ShowRates();
  const DeviceFormat* SelectedFormat() const;

  std::vector<DeviceFormat> formats_;
  std::vector<FrameSize> sizes_;
  QListWidget* sizeList_;
  QComboBox* encodingBox_;
  QComboBox* rateBox_;
};

}  // namespace capture
