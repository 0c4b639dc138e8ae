// The main window's life: before and after the first tick, a failed start-up, closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalLoops.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

// The first Tick does the initialisation, so these tests put devices, settings and mask files in
// place before it. Opening the window alone changes neither the controls nor the capture, and
// CloseMainWindow writes the settings only after a start-up that succeeded.
class FirstTickTest : public AppFixture {};

TEST_F(FirstTickTest, BeforeTheFirstTickEveryControlIsEnabledAndTheLabelsAreEmpty) {
  OpenMainWindow();
  for (int control : {1, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1010, 1011, 1013, 1014, 1015, 1040,
                      1041, 1042, 1056, 1059, 1063})
    EXPECT_TRUE(Enabled(control)) << control;
  for (int label : {1009, 1012, 1016, 1058, 1064, 1065}) EXPECT_EQ(Text(label), "") << label;
  // Opening the window sends the capture driver nothing; the first contact waits for the first
  // tick.
  EXPECT_TRUE(devices.Messages().empty());
}

// The enabling after the first tick is the first column of the enabling table
// (main_window_controls_test); here the texts and the video window.
TEST_F(FirstTickTest, AfterTheFirstTickTheLabelsShowTheSettingsAndTheStatistics) {
  devices.Install(0);
  OpenMainWindow();
  ASSERT_TRUE(Tick());

  EXPECT_EQ(Text(1009), "20");
  EXPECT_EQ(Text(1012), "TEST.AVI");
  EXPECT_EQ(Text(1016), "TEST.BMP");
  EXPECT_EQ(Text(1058), "DIFFERENCE: 0.00 %");
  EXPECT_EQ(Text(1064), "DETECTED:   0");
  EXPECT_EQ(Text(1065), "TESTED:   0");
  EXPECT_EQ(mainWindow_->GetWindowText(), "Quorvane V1.1");
  EXPECT_TRUE(videoCapture.GetHostWindow().IsWindowVisible());
  EXPECT_TRUE(videoCapture.GetSequenceParameters().fCaptureAudio);
}

// The settings are loaded before they are applied, and the mask is made for the video.
TEST_F(FirstTickTest, StoredSettingsReachTheCaptureAndANewMaskFitsTheVideo) {
  devices.Install(0);
  captureOptions.aviWithAudio = 0;
  SaveSettingsFile();
  // The options in memory go back to their defaults, so the 0 seen after the tick can only have
  // come from the file.
  captureOptions = CaptureOptions{};
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  EXPECT_FALSE(videoCapture.GetSequenceParameters().fCaptureAudio);
  // A control's widget is found by its number written as text.
  const auto* aviWithAudio = mainWindow_->widget()->findChild<QAbstractButton*>("1059");
  ASSERT_NE(aviWithAudio, nullptr);
  EXPECT_FALSE(aviWithAudio->isChecked());
  EXPECT_EQ(areaMask.width, 320);
  EXPECT_EQ(areaMask.height, 240);
  // The file holds width and height in two bytes each, then one byte per cell: 4 + 76800 = 76804
  // bytes.
  EXPECT_EQ(ReadFileText("MASK.BIN").size(), 4u + 320u * 240u);
}

TEST_F(FirstTickTest, LaterTicksDoNotRepeatTheInitialisation) {
  devices.Install(0);
  OpenMainWindow();
  Ticks(5);
  EXPECT_EQ(devices.Driver(0).connects, 2);  // the enumeration and the connection, both in the first tick
  // Eleven connect messages go out, but only two of them count as connections of driver 0, the one
  // driver installed.
  EXPECT_EQ(devices.MessagesOf(WM_CAP_DRIVER_CONNECT).size(), 11u);
}

TEST_F(FirstTickTest, SettingsFileFrameRateDrivesSpinnerLabelAndPreviewRate) {
  devices.Install(0);
  captureOptions.frameRate = 5;
  SaveSettingsFile();
  captureOptions = CaptureOptions{};
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Text(1009), "5");
  // The preview rate is the time between frames in milliseconds: 1000 / 5 = 200.
  EXPECT_EQ(devices.MessagesOf(WM_CAP_SET_PREVIEWRATE).back().wParam, 200u);
}

TEST_F(FirstTickTest, FrameRatesOutOfRangeAreBroughtIntoRange) {
  const std::pair<std::int16_t, const char*> table[] = {{0, "1"}, {-3, "1"}, {1000, "60"}};
  for (const auto& [stored, shown] : table) {
    // Options and mask are program-wide objects, so each row starts from a reset state and not
    // from what the window before it left.
    testing_support::ResetProgramState();
    devices.Install(0);
    captureOptions.frameRate = stored;
    SaveSettingsFile();
    OpenMainWindow();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Text(1009), shown) << stored;
    // The corrected rate is also stored in the options, not just shown in the label: 1000 becomes
    // 60 in both.
    EXPECT_EQ(captureOptions.frameRate, std::atoi(shown));
    CloseMainWindow();
  }
}

TEST_F(FirstTickTest, ExistingMaskIsLoaded) {
  devices.Install(0);
  // 2 x 1 mask with its second cell selected.
  WriteFileText("MASK.BIN", std::string("\x02\x00\x01\x00\x00\x01", 6));
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  // The stored 2 x 1 size stays although the video is larger; a mask that is already there is not
  // fitted to the video.
  EXPECT_EQ(areaMask.width, 2);
  EXPECT_EQ(CountSelectedCells(), 1);
}

TEST_F(FirstTickTest, FailedStartUpShowsTheMessageOnceWhileTicksGoOnThenEnds) {
  // No device is installed, which makes the start-up fail. The text is no valid settings file, so
  // any write on closing would show as a change.
  WriteFileText("QRVN.INI", "stored settings that must survive");
  OpenMainWindow();
  int nestedTicks = 0;
  // The callback runs inside the outer tick while the message box is open. Each of the three
  // nested ticks must return true, and none may start the initialisation again, which would add a
  // second message.
  desktop.whileMessageBoxOpen = [&] {
    for (int i = 0; i < 3; ++i) nestedTicks += Tick() ? 1 : 0;
  };
  ASSERT_TRUE(Tick());

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "No valid video source found !");
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured");
  EXPECT_EQ(desktop.messages[0].type, MB_ICONEXCLAMATION | MB_OK);
  EXPECT_EQ(desktop.messages[0].owner, mainWindow_.get());
  EXPECT_EQ(nestedTicks, 3);
  // The failing tick itself still returns true; the end of the program is asked for through the
  // quit request, with result 1.
  EXPECT_EQ(ui::QuitRequest(), std::optional<int>(1));
  // The rest of the initialisation did not run.
  EXPECT_TRUE(Enabled(1000));
  EXPECT_EQ(Text(1009), "");

  CloseMainWindow();
  EXPECT_EQ(ReadFileText("QRVN.INI"), "stored settings that must survive");
}

TEST_F(FirstTickTest, ClosingAfterTheFirstTickWritesTheSettings) {
  devices.Install(0);
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  // The rate is changed after the tick, because the tick loads the options and would overwrite an
  // earlier value.
  captureOptions.frameRate = 33;
  CloseMainWindow();
  ASSERT_EQ(ReadFileText("QRVN.INI").size(), 146u);
  // The frame rate lies at offset 4 as two bytes, low byte first: 33 is 21 00 in hexadecimal.
  EXPECT_EQ(ReadFileText("QRVN.INI").substr(4, 2), std::string("\x21\x00", 2));
}

TEST_F(FirstTickTest, QuitEnterEscapeAndTheCloseBoxEndTheWindow) {
  devices.Install(0);
  struct Way {
    const char* name;
    std::function<void(CMainDialog&)> close;
    int result;
  };
  const Way ways[] = {
      {"QUIT", [](CMainDialog& w) { w.SendCommand(IDOK); }, IDOK},
      {"Escape", [](CMainDialog& w) { w.SendCommand(IDCANCEL); }, IDCANCEL},
      {"Enter", [](CMainDialog& w) {
         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(w.widget(), &enter);
       }, IDOK},
      {"close box", [](CMainDialog& w) { w.widget()->close(); }, IDCANCEL},
      {"signal", [](CMainDialog& w) { w.PostClose(); }, IDCANCEL},
  };
  for (const Way& way : ways) {
    // Each way needs a window of its own, since the one before it has ended. The device is
    // installed once for all of them.
    CMainDialog& window = OpenMainWindow();
    ASSERT_TRUE(Tick());
    way.close(window);
    // The pending events run before the checks, so that a close that was only queued has taken
    // effect.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.HasEnded()) << way.name;
    EXPECT_EQ(window.GetEndResult(), way.result) << way.name;
    CloseMainWindow();
  }
}

TEST_F(FirstTickTest, SystemMenuOffersTheAboutItemAndTheDetectorOptions) {
  devices.Install(0);
  CMainDialog& window = OpenMainWindow();
  CMenu* menu = window.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  const std::vector<MenuItem>& items = menu->Items();
  // This has to be an ASSERT: with fewer than three items, the unsigned size() - 3 below would
  // wrap round and index far outside the vector.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[items.size() - 3].flags, MF_SEPARATOR);
  EXPECT_EQ(items[items.size() - 2].command, 16u);
  EXPECT_EQ(items[items.size() - 2].text, "Inf&o über quorvane2...");
  // The detector options follow the About item.
  EXPECT_EQ(items.back().command, 32u);
  EXPECT_EQ(items.back().text, "&Detector options...");
}

}  // namespace
