// The main window's way to the "Detector options": its system menu item, by mouse command and
// by keyboard, held like ADJUST during a run and a recording; the first tick loads the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "area/AreaMask.h"
#include "detect/DetectionRun.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowAccess.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

constexpr UINT kOptionsCommand = 0x0020;

class DetectorOptionsMenuTest : public AppFixture {
 protected:
  void Start() {
    devices.Install(0);
    OpenMainWindow();
    ASSERT_TRUE(Tick());
  }
  const MenuItem& OptionsItem() {
    const std::vector<MenuItem>& items = mainWindow_->GetSystemMenu(FALSE)->Items();
    return *std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.command == kOptionsCommand; });
  }
  bool Greyed() { return (OptionsItem().flags & MF_GRAYED) != 0; }

  // Sends the system command and says whether the options dialog opened; an open one is
  // confirmed with OK.
  bool OpensTheDialog(const std::function<void()>& open) {
    bool opened = false;
    QTimer::singleShot(0, [&opened] { ConfirmTheOptionsDialog(opened); });
    open();
    QCoreApplication::processEvents();
    return opened;
  }
  // While the system menu is open the dialog may still come from it.
  static void ConfirmTheOptionsDialog(bool& opened) {
    if (QApplication::activePopupWidget()) {
      QTimer::singleShot(0, [&opened] { ConfirmTheOptionsDialog(opened); });
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->windowTitle() != "Detector options") return;
    opened = true;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(modal, &enter);
  }
  void ByCommand() { WindowAccess::SysCommand(*mainWindow_, kOptionsCommand); }
  // Shift+F10 opens the system menu, D chooses the item by its mnemonic.
  void ByKeyboard() {
    QTimer::singleShot(0, [] {
      QWidget* menu = QApplication::activePopupWidget();
      if (!menu) return;
      QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
      QApplication::sendEvent(menu, &d);
      // A greyed item takes no key: the menu stays open and is closed.
      if (QApplication::activePopupWidget() == menu) menu->close();
    });
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::sendEvent(mainWindow_->widget(), &shiftF10);
  }
  void ChooseAreaAndAction() {
    std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
    SaveAreaMask();
    detectorSettings.playSound = 1;
  }
};

TEST_F(DetectorOptionsMenuTest, TheFirstTickLoadsTheOptionsFile) {
  WriteFileText("QUORVANE.CONF", "minimum_speck = 33\nshow_changes = yes\n");
  Start();
  EXPECT_EQ(detectorOptions.minimumSpeck, 33);
  EXPECT_TRUE(detectorOptions.showChanges);
  EXPECT_EQ(ReadFileText("QUORVANE.CONF"), "minimum_speck = 33\nshow_changes = yes\n");
  CloseMainWindow();
  EXPECT_EQ(ReadFileText("QUORVANE.CONF"), "minimum_speck = 33\nshow_changes = yes\n")
      << "only the dialog writes the file";
}

TEST_F(DetectorOptionsMenuTest, TheItemOpensTheDialogByCommandAndByKeyboard) {
  Start();
  EXPECT_FALSE(Greyed());
  EXPECT_TRUE(OpensTheDialog([this] { ByCommand(); }));
  EXPECT_TRUE(std::filesystem::exists("QUORVANE.CONF")) << "OK writes the file";
  std::filesystem::remove("QUORVANE.CONF");
  EXPECT_TRUE(OpensTheDialog([this] { ByKeyboard(); }));
  EXPECT_TRUE(std::filesystem::exists("QUORVANE.CONF"));
}

TEST_F(DetectorOptionsMenuTest, TheItemIsHeldExactlyLikeAdjustAndOpensNothingWhileHeld) {
  Start();
  ChooseAreaAndAction();
  // START, STOP AVI RECORD during the run (it gives ADJUST back), START again, STOP.
  for (int command : {1040, 1011, 1040, 1041}) {
    mainWindow_->SendCommand(command);
    const bool held = !Enabled(1042);
    EXPECT_EQ(Greyed(), held) << "after " << command;
    EXPECT_EQ(OpensTheDialog([this] { ByCommand(); }), !held) << "after " << command;
    EXPECT_EQ(OpensTheDialog([this] { ByKeyboard(); }), !held) << "after " << command;
  }
  EXPECT_FALSE(detectionRun.active);
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
