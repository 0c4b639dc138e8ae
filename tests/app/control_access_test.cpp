// The main window's controls by name: the names match template 102 one to one, and a number
// that the template lacks is a line on standard error and a stand-in that does nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/MainWindowControls.h"
#include "platform/ui/DialogTemplate.h"
#include "support/AppFixture.h"

namespace {

using namespace main_window;

// The names are compared as a set, so their order is free. The test fails when a name is left out
// here or when its number is not in the template, so a control added to template 102 needs its
// constant in this list too.
const ControlNumber kNamed[] = {
    kQuit,           kVideoRun,          kVideoHalt,       kVideoSource,     kVideoFormat,
    kVideoDisplay,   kVideoCompression,  kShowVideoWindow, kHideVideoWindow, kFrameRateUpDown,
    kFrameRateText,  kStartAviRecord,    kStopAviRecord,   kAviFileText,     kSelectAviFile,
    kTakePicture,    kSelectPictureFile, kPictureFileText, kStartDetection,  kStopDetection,
    kAdjust,         kViewPicture,       kDifferenceText,  kAviWithAudio,    kAbout,
    kDetectionsText, kTestsText,
};

TEST(MainWindowControlNamesTest, NameEveryAddressedControlOfTheTemplateAndNothingElse) {
  const std::optional<ui::DialogTemplate> layout = ui::FindDialogTemplate(102);
  ASSERT_TRUE(layout);
  std::set<int> inTemplate;
  for (const ui::ControlTemplate& control : layout->controls) {
    // Controls numbered -1 cannot be told apart by number. Kept, they would put a -1 into the set
    // that kNamed would have to match.
    if (control.number != -1) inTemplate.insert(control.number);
  }
  EXPECT_EQ(std::set<int>(std::begin(kNamed), std::end(kNamed)), inTemplate);
  for (const int number : kHeldDuringARun) EXPECT_TRUE(inTemplate.count(number)) << number;
  for (const int number : kDeviceDialogButtons) EXPECT_TRUE(inTemplate.count(number)) << number;
}

using ControlAccessTest = testing_support::AppFixture;

TEST_F(ControlAccessTest, NumberMissingFromTheTemplateIsAnErrorLineAndDoesNothing) {
  devices.Install(0);
  OpenMainWindow();
  ASSERT_TRUE(Tick());

  // The capture begins after start-up, so the exact comparison below sees only what the lookups
  // write.
  testing::internal::CaptureStderr();
  CWnd& missing = mainWindow_->Control(1017);
  EXPECT_EQ(missing.EnableWindow(TRUE), FALSE);
  EXPECT_FALSE(missing.IsWindowEnabled());
  missing.SetWindowText("text");
  EXPECT_EQ(missing.GetWindowText(), "");
  EXPECT_EQ(missing.ShowWindow(SW_SHOWNORMAL), FALSE);
  EXPECT_FALSE(missing.IsWindowVisible());
  // A second number: the stand-in took nothing from the first use.
  EXPECT_FALSE(mainWindow_->Control(4711).IsWindowEnabled());
  // The line belongs to the lookup, not to the use: six calls through `missing` add nothing, and
  // two calls of Control give two lines in their order.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvane: dialog 102 has no control 1017\nquorvane: dialog 102 has no control 4711\n");

  testing::internal::CaptureStderr();
  EXPECT_TRUE(mainWindow_->Control(kStopDetection).GetSafeHwnd() != nullptr);
  // For a control that exists, Control returns the very object that GetDlgItem returns and writes
  // nothing.
  EXPECT_EQ(&mainWindow_->Control(kStopDetection), mainWindow_->GetDlgItem(kStopDetection));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ControlAccessTest, ControlsOfADestroyedWindowAreStandIns) {
  devices.Install(0);
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  CMainDialog& window = *mainWindow_;
  // The dialog object must outlive its window here, because the reference is still used after
  // DestroyWindow.
  window.DestroyWindow();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(window.Control(kStartDetection).IsWindowEnabled());
  // The template does have 1040, so this line comes from the window being gone and not from a
  // wrong number.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("has no control 1040"), std::string::npos);
}

}  // namespace
