/*
 * Checks the source and format dialogs without a camera. The source dialog works on FakeControls
 * in place of a device: the tests move the editors and read the fake's values, then look back at
 * the editors for what the device made of them. Accepting keeps what was set, rejecting restores
 * the opening values. The format dialog gets a fixed list of formats, and the tests walk from size
 * to encoding to rate, since each choice decides what the next box offers.
 */
#include "platform/capture/DeviceCameraDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using capture::ControlKind;
using capture::DeviceControl;
using capture::DeviceFormat;
using capture::DeviceFormatChoice;
using capture::FrameRate;
using capture::FrameSize;

// Controls that keep their values, round to their step, and make the exposure time inactive
// while automatic exposure is on; every value set is logged.
class FakeControls final : public capture::DeviceControls {
 public:
  // These indexes are positions in list_ and in values, which have to stay in the same order.
  static constexpr std::size_t kGain = 0, kAutoExposure = 1, kExposure = 2, kLight = 3;

  FakeControls() {
    // After the kind come minimum, maximum, step and default, then the menu entries.
    list_ = {{"Gain", ControlKind::kInteger, 0, 100, 10, 50, {}},
             {"Auto exposure", ControlKind::kBoolean, 0, 1, 1, 1, {}},
             {"Exposure", ControlKind::kInteger, 1, 500, 1, 100, {}},
             {"Power line", ControlKind::kMenu, 0, 2, 1, 1, {{0, "Off"}, {1, "50 Hz"}, {2, "60 Hz"}}}};
    // Gain, exposure and power line start away from their defaults (30 against 50, 200 against
    // 100, 2 against 1), so a test can tell a restored value from a default one.
    values = {30, 1, 200, 2};
  }

  const std::vector<DeviceControl>& List() const override { return list_; }
  std::optional<int> Value(std::size_t index) const override { return values.at(index); }
  bool SetValue(std::size_t index, int value) override {
    const DeviceControl& control = list_.at(index);
    if (value < control.minimum || value > control.maximum) return false;
    // Rounds to the nearest step counted from the minimum: for the gain, 74 gives (74 + 5) / 10 *
    // 10 = 70 and 75 gives 80. The rounded value is stored and logged, not the one asked for.
    values[index] = control.minimum + (value - control.minimum + control.step / 2) / control.step * control.step;
    log.emplace_back(index, values[index]);
    return true;
  }
  bool IsActive(std::size_t index) const override { return index != kExposure || values[kAutoExposure] == 0; }

  std::vector<int> values;
  std::vector<std::pair<std::size_t, int>> log;

 private:
  std::vector<DeviceControl> list_;
};

TEST(DeviceSourceDialogTest, EachControlGetsItsEditorShowingTheDevicesValue) {
  FakeControls controls;
  capture::DeviceSourceDialog dialog(nullptr, controls);
  auto* gain = qobject_cast<QSpinBox*>(dialog.Editor(FakeControls::kGain));
  auto* automatic = qobject_cast<QCheckBox*>(dialog.Editor(FakeControls::kAutoExposure));
  auto* exposure = qobject_cast<QSpinBox*>(dialog.Editor(FakeControls::kExposure));
  auto* light = qobject_cast<QComboBox*>(dialog.Editor(FakeControls::kLight));
  ASSERT_TRUE(gain && automatic && exposure && light);
  EXPECT_EQ(gain->minimum(), 0);
  EXPECT_EQ(gain->maximum(), 100);
  EXPECT_EQ(gain->singleStep(), 10);
  EXPECT_EQ(gain->value(), 30);
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_EQ(exposure->value(), 200);
  EXPECT_FALSE(exposure->isEnabled()) << "inactive under automatic exposure";
  ASSERT_EQ(light->count(), 3);
  EXPECT_EQ(light->currentText().toStdString(), "60 Hz");
  // Filling a Qt editor with a new value emits its change signal, so a dialog that connected first
  // and filled afterwards would write to the device on opening. The empty log rules that out.
  EXPECT_TRUE(controls.log.empty()) << "opening changed the device";
}

TEST(DeviceSourceDialogTest, ChangesApplyAtOnceAndCancelPutsBackTheOpeningValues) {
  FakeControls controls;
  capture::DeviceSourceDialog dialog(nullptr, controls);
  auto* gain = qobject_cast<QSpinBox*>(dialog.Editor(FakeControls::kGain));
  auto* exposure = qobject_cast<QSpinBox*>(dialog.Editor(FakeControls::kExposure));

  // The slider beside the number moves the control too; the editor shows the device's rounding.
  auto* slider = dialog.Editor(FakeControls::kGain)->parentWidget()->findChildren<QSlider*>().front();
  slider->setValue(74);
  EXPECT_EQ(controls.values[FakeControls::kGain], 70);
  EXPECT_EQ(gain->value(), 70);
  EXPECT_EQ(slider->value(), 70);

  qobject_cast<QCheckBox*>(dialog.Editor(FakeControls::kAutoExposure))->setChecked(false);
  EXPECT_EQ(controls.values[FakeControls::kAutoExposure], 0);
  EXPECT_TRUE(exposure->isEnabled());
  exposure->setValue(321);
  EXPECT_EQ(controls.values[FakeControls::kExposure], 321);
  qobject_cast<QComboBox*>(dialog.Editor(FakeControls::kLight))->setCurrentIndex(0);
  EXPECT_EQ(controls.values[FakeControls::kLight], 0);

  dialog.reject();
  // Automatic exposure is back at 1, which makes the exposure inactive again, yet its 321 must
  // have gone back to 200 as well.
  EXPECT_EQ(controls.values, (std::vector<int>{30, 1, 200, 2}));
}

TEST(DeviceSourceDialogTest, DefaultsSetsEveryControlAndOkKeepsIt) {
  FakeControls controls;
  capture::DeviceSourceDialog dialog(nullptr, controls);
  dialog.DefaultsButton()->click();
  // Exposure goes from 200 to 100 although automatic exposure keeps it inactive: the defaults
  // reach inactive controls too.
  EXPECT_EQ(controls.values, (std::vector<int>{50, 1, 100, 1}));
  EXPECT_EQ(qobject_cast<QSpinBox*>(dialog.Editor(FakeControls::kGain))->value(), 50);
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Editor(FakeControls::kLight))->currentText().toStdString(), "50 Hz");
  dialog.accept();
  EXPECT_EQ(controls.values, (std::vector<int>{50, 1, 100, 1}));
}

// Two sizes come in two encodings each, and the last format names no rate at all, for the case of
// an empty rate box.
std::vector<DeviceFormat> WebcamFormats() {
  return {{{320, 240}, "I420", {{30, 1}, {15, 1}}},
          {{320, 240}, "YUY2", {{30, 1}}},
          {{640, 480}, "MJPEG", {{60, 1}, {30, 1}}},
          {{640, 480}, "YUY2", {{15, 1}}},
          {{1280, 720}, "MJPEG", {}}};
}

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

TEST(DeviceFormatDialogTest, OffersTheSizesThenTheirEncodingsThenTheirRates) {
  capture::DeviceFormatDialog dialog(nullptr, WebcamFormats(), DeviceFormatChoice{{640, 480}, "MJPEG", FrameRate{30, 1}});
  ASSERT_EQ(dialog.SizeList()->count(), 3);
  EXPECT_EQ(dialog.SizeList()->item(0)->text().toStdString(), "320 x 240");
  EXPECT_EQ(dialog.SizeList()->item(2)->text().toStdString(), "1280 x 720");
  EXPECT_EQ(dialog.SizeList()->currentRow(), 1);
  EXPECT_EQ(Items(dialog.EncodingBox()), (std::vector<std::string>{"MJPEG", "YUY2"}));
  EXPECT_EQ(Items(dialog.RateBox()), (std::vector<std::string>{"60 fps", "30 fps"}));
  EXPECT_EQ(dialog.RateBox()->currentText().toStdString(), "30 fps");
  EXPECT_EQ(dialog.ChosenFormat(), (DeviceFormatChoice{{640, 480}, "MJPEG", FrameRate{30, 1}}));

  // Another encoding offers its own rates.
  dialog.EncodingBox()->setCurrentIndex(1);
  EXPECT_EQ(Items(dialog.RateBox()), (std::vector<std::string>{"15 fps"}));
  // One rate leaves nothing to choose, so the box is disabled but still shows it.
  EXPECT_FALSE(dialog.RateBox()->isEnabled());
  EXPECT_EQ(dialog.ChosenFormat(), (DeviceFormatChoice{{640, 480}, "YUY2", FrameRate{15, 1}}));

  // A new size keeps the encoding where it has it, else offers its cheapest.
  dialog.SizeList()->setCurrentRow(0);
  EXPECT_EQ(Items(dialog.EncodingBox()), (std::vector<std::string>{"I420", "YUY2"}));
  EXPECT_EQ(dialog.EncodingBox()->currentText().toStdString(), "YUY2");
  // 1280 x 720 has no YUY2, so the choice falls back to MJPEG, and its empty rate list leaves the
  // rate nullopt.
  dialog.SizeList()->setCurrentRow(2);
  EXPECT_EQ(dialog.EncodingBox()->currentText().toStdString(), "MJPEG");
  EXPECT_EQ(dialog.RateBox()->count(), 0);
  EXPECT_EQ(dialog.ChosenFormat(), (DeviceFormatChoice{{1280, 720}, "MJPEG", std::nullopt}));
  dialog.SizeList()->setCurrentRow(0);
  dialog.EncodingBox()->setCurrentIndex(0);
  EXPECT_EQ(dialog.ChosenFormat(), (DeviceFormatChoice{{320, 240}, "I420", FrameRate{30, 1}}));
}

TEST(DeviceFormatDialogTest, WithoutACurrentChoiceNothingIsChosenUntilASizeIs) {
  capture::DeviceFormatDialog dialog(nullptr, WebcamFormats(), std::nullopt);
  EXPECT_EQ(dialog.ChosenFormat(), std::nullopt);
  // MJPEG at this size lists 60 fps first, yet 30 fps is chosen: without an earlier choice the
  // dialog does not just take the first rate.
  dialog.SizeList()->setCurrentRow(1);
  EXPECT_EQ(dialog.ChosenFormat(), (DeviceFormatChoice{{640, 480}, "MJPEG", FrameRate{30, 1}}));
}

}  // namespace
