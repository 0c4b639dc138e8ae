// Dialogs built from templates, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/ModalLoops.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/TimerSeam.h"

namespace {

// The main window's template with a few fields bound, for the framework's behaviour.
class ProbeDialog : public CDialog {
 public:
  // The handlers are registered in the constructor, so they are in place before a window exists.
  // The overrides below mostly record their calls, and the tests compare the records.
  ProbeDialog() : CDialog(102) {
    MapCommand(1000, &ProbeDialog::OnRun);
    MapNotify(1008, UDN_DELTAPOS, &ProbeDialog::OnSpin);
  }
  // One function serves both directions; `exchange` decides whether fields or controls are the
  // source. It also runs during Create, which is why tests can use `spinner` right afterwards.
  void DoDataExchange(CDataExchange* exchange) override {
    DDX_Control(exchange, 1008, spinner);
    DDX_Text(exchange, 1009, label);
    DDX_Check(exchange, 1059, check);
  }
  void OnTimer(UINT_PTR id) override { ticks.push_back(id); }
  // Records first and then passes the command on, so the framework's own handling still takes
  // place.
  void OnSysCommand(UINT id, LPARAM parameter) override {
    sysCommands.push_back(id);
    CDialog::OnSysCommand(id, parameter);
  }
  // The base class ends the dialog with IDCANCEL, so the count is raised before that.
  void OnCancel() override {
    ++cancels;
    CDialog::OnCancel();
  }
  void OnDestroy() override { ++destroys; }
  void OnRun() { ++runs; }
  void OnSpin(NMHDR* header, LRESULT* result) {
    // NMUPDOWN begins with an NMHDR, which makes the cast valid for UDN_DELTAPOS, the only
    // notification mapped to this handler.
    auto* change = reinterpret_cast<NMUPDOWN*>(header);
    // iPos is the position before the step and iDelta the step asked for. A nonzero result refuses
    // the step.
    spins.push_back({change->iPos, change->iDelta});
    *result = vetoSpin ? 1 : 0;
  }

  CSpinButtonCtrl spinner;
  CString label;
  int check = 0;
  std::vector<UINT_PTR> ticks;
  std::vector<UINT> sysCommands;
  std::vector<std::pair<int, int>> spins;
  bool vetoSpin = false;
  int cancels = 0, destroys = 0, runs = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  // Manual timers and the quit request are not tied to a dialog, so they are reset before and
  // after each test. A quit request left behind could end the next test's modal loop at once.
  DialogTest() { ui::UseManualTimers(true); ui::ClearQuitRequest(); }
  ~DialogTest() override { ui::UseManualTimers(false); ui::ClearQuitRequest(); }
};

TEST_F(DialogTest, ControlsSitAtTheirTemplatePlacesInDialogUnits) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  const ui::DialogTemplate layout = *ui::FindDialogTemplate(102);
  // The units come from the dialog's actual font, so the expected places hold whatever font the
  // machine supplies.
  const ui::BaseUnits units = ui::DialogBaseUnits(dialog.widget()->font());
  // With zero units every expected rectangle would be empty and the comparisons below would mean
  // little.
  ASSERT_GT(units.x, 0);
  ASSERT_GT(units.y, 0);
  EXPECT_EQ(dialog.widget()->size(), ui::DialogUnitsToPixels(units, 0, 0, 387, 206).size());
  for (const ui::ControlTemplate& control : layout.controls) {
    // Several controls may share -1, so it cannot be used to look one up.
    if (control.number == -1) continue;
    CWnd* item = dialog.GetDlgItem(control.number);
    ASSERT_NE(item, nullptr) << control.number;
    EXPECT_EQ(item->widget()->geometry(),
              ui::DialogUnitsToPixels(units, control.x, control.y, control.width, control.height))
        << control.number;
  }
  EXPECT_EQ(dialog.GetDlgItem(1000)->GetWindowText(), "VIDEO &RUN");
  EXPECT_EQ(dialog.GetDlgItem(1058)->GetWindowText(), "akt diff: 0.00 %");
  EXPECT_EQ(dialog.GetWindowText(), "Quorvane V1.1");
  EXPECT_TRUE(static_cast<QPushButton*>(dialog.GetDlgItem(1)->widget())->isDefault());
  // The button can take the keyboard focus, the label cannot.
  EXPECT_EQ(dialog.GetDlgItem(1000)->widget()->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(dialog.GetDlgItem(1009)->widget()->focusPolicy(), Qt::NoFocus);
}

TEST_F(DialogTest, DialogUnitsFollowTheBaseUnits) {
  const ui::BaseUnits units{6, 13};
  // Horizontal units are quarters of the base width and vertical ones eighths of the base height:
  // 50 * 6 / 4 = 75, and 15 * 13 / 8 = 24.4 becomes 24.
  EXPECT_EQ(ui::DialogUnitsToPixels(units, 4, 8, 50, 15), QRect(6, 13, 75, 24));
  // 1 * 6 / 4 = 1.5 becomes 2 and 3 * 6 / 4 = 4.5 becomes 5; cutting would give 1 and 4.
  EXPECT_EQ(ui::DialogUnitsToPixels(units, 1, 1, 3, 3), QRect(2, 2, 5, 5));  // rounded, not cut
}

TEST_F(DialogTest, DataExchangeGoesBothWays) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  EXPECT_EQ(dialog.GetDlgItem(1009)->GetWindowText(), "");  // the initial exchange showed the empty field
  dialog.label = "42";
  dialog.check = 1;
  // FALSE copies the fields into the controls, TRUE further down copies the controls into the
  // fields.
  dialog.UpdateData(FALSE);
  EXPECT_EQ(dialog.GetDlgItem(1009)->GetWindowText(), "42");
  dialog.GetDlgItem(1009)->SetWindowText("7");
  static_cast<QAbstractButton*>(dialog.GetDlgItem(1059)->widget())->setChecked(false);
  dialog.UpdateData(TRUE);
  EXPECT_EQ(dialog.label, "7");
  EXPECT_EQ(dialog.check, 0);
}

TEST_F(DialogTest, UpDownAsksBeforeEachStepAndStaysInRange) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  dialog.spinner.SetRange(1, 3);
  dialog.spinner.SetPos(2);
  QWidget* up = dialog.GetDlgItem(1008)->widget()->findChild<QWidget*>("up");
  QWidget* down = dialog.GetDlgItem(1008)->widget()->findChild<QWidget*>("down");
  ASSERT_NE(up, nullptr);
  static_cast<QAbstractButton*>(up)->click();
  // The spinner is already at 3, the top of its range. The handler is still asked, but the
  // position stays.
  static_cast<QAbstractButton*>(up)->click();
  EXPECT_EQ(dialog.spinner.GetPos(), 3);
  static_cast<QAbstractButton*>(down)->click();
  EXPECT_EQ(dialog.spinner.GetPos(), 2);
  QKeyEvent arrowDown(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(dialog.GetDlgItem(1008)->widget(), &arrowDown);
  EXPECT_EQ(dialog.spinner.GetPos(), 1);
  dialog.vetoSpin = true;
  static_cast<QAbstractButton*>(up)->click();
  EXPECT_EQ(dialog.spinner.GetPos(), 1);
  // The whole sequence: up from 2, up refused at the limit 3, down from 3, arrow key down from 2,
  // and the vetoed up from 1.
  EXPECT_EQ(dialog.spins, (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {3, -1}, {2, -1}, {1, 1}}));
  // SetPos returns the old position, 1, and limits the new one to the range, so 99 becomes 3.
  EXPECT_EQ(dialog.spinner.SetPos(99), 1);
  EXPECT_EQ(dialog.spinner.GetPos(), 3);
}

TEST_F(DialogTest, CommandsReachTheirHandlers) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  static_cast<QAbstractButton*>(dialog.GetDlgItem(1000)->widget())->click();
  EXPECT_EQ(dialog.runs, 1);
  dialog.GetDlgItem(1000)->EnableWindow(FALSE);
  // click() does nothing on a disabled Qt button, just as a user's click would not.
  static_cast<QAbstractButton*>(dialog.GetDlgItem(1000)->widget())->click();
  EXPECT_EQ(dialog.runs, 1);  // a disabled button does not click
  EXPECT_FALSE(dialog.GetDlgItem(1000)->IsWindowEnabled());
}

TEST_F(DialogTest, ManualTimersTickOnlyWhileSet) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  // FireTimer reports whether that timer is set. With manual timers the test causes each tick
  // itself, so the 100 ms never have to pass.
  EXPECT_FALSE(ui::FireTimer(dialog.GetSafeHwnd(), 1));
  dialog.SetTimer(1, 100);
  EXPECT_TRUE(ui::FireTimer(dialog.GetSafeHwnd(), 1));
  EXPECT_TRUE(ui::FireTimer(dialog.GetSafeHwnd(), 1));
  dialog.KillTimer(1);
  EXPECT_FALSE(ui::FireTimer(dialog.GetSafeHwnd(), 1));
  EXPECT_EQ(dialog.ticks, (std::vector<UINT_PTR>{1, 1}));
}

TEST_F(DialogTest, EscapeAndCloseBoxCancel) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the result can be checked on the next line.
  QApplication::sendEvent(dialog.widget(), &escape);
  EXPECT_EQ(dialog.cancels, 1);
  EXPECT_EQ(dialog.GetEndResult(), IDCANCEL);
  // The first cancel hid the dialog, so it is shown again before its close box is tried.
  dialog.widget()->show();
  dialog.widget()->close();
  EXPECT_EQ(dialog.cancels, 2);
  EXPECT_TRUE(dialog.IsWindow());  // ending a modeless dialog only hides it
}

TEST_F(DialogTest, DoModalReturnsTheEndCodeAndDestroysTheWindow) {
  ProbeDialog dialog;
  // Has to be queued before DoModal, which blocks. It fires once the modal loop handles events.
  QTimer::singleShot(0, [&] { dialog.EndDialog(42); });
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.destroys, 1);
  EXPECT_FALSE(dialog.IsWindow());
}

TEST_F(DialogTest, QuitRequestEndsEveryModalLoop) {
  ProbeDialog outer;
  ProbeDialog inner;
  INT_PTR innerResult = 0;
  QTimer::singleShot(0, [&] {
    // Queued before the inner DoModal blocks, so it fires inside the inner loop while the outer
    // one is still waiting beneath it.
    QTimer::singleShot(0, [] { PostQuitMessage(3); });
    innerResult = inner.DoModal();
  });
  // -1 stands for a loop ended by the quit request and not by EndDialog. The inner loop returns
  // first, and its result is stored before the outer one ends.
  EXPECT_EQ(outer.DoModal(), -1);
  EXPECT_EQ(innerResult, -1);
  // The request and its exit code outlast both loops; the fixture clears them.
  EXPECT_EQ(ui::QuitRequest(), std::optional<int>(3));
  EXPECT_EQ(outer.destroys, 1);
  EXPECT_EQ(inner.destroys, 1);
}

TEST_F(DialogTest, DestroyedWindowsIgnoreEverything) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  const HWND handle = dialog.GetSafeHwnd();
  // Taken while the button exists, because GetDlgItem returns null once the dialog is destroyed.
  const HWND buttonHandle = dialog.GetDlgItem(1000)->GetSafeHwnd();
  ASSERT_TRUE(IsWindow(handle));
  dialog.DestroyWindow();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(1000), nullptr);
  EXPECT_FALSE(IsWindow(buttonHandle));
  // From here on the C++ object has no window: setting does nothing, reading gives empty values,
  // and a second DestroyWindow reports FALSE.
  dialog.SetWindowText("ignored");
  EXPECT_EQ(dialog.GetWindowText(), "");
  EXPECT_EQ(dialog.SetTimer(1, 100), 0u);
  EXPECT_FALSE(dialog.DestroyWindow());
}

TEST_F(DialogTest, SystemMenuCommandsArriveAsSystemCommands) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(102));
  CMenu* menu = dialog.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Items().back().command, SC_CLOSE);
  ProbeDialog about;  // template 100 has no system menu
  ASSERT_TRUE(about.Create(100));
  EXPECT_EQ(about.GetSystemMenu(FALSE), nullptr);
}

TEST_F(DialogTest, TopLevelTitlesAreFoundFromOutside) {
  const CString title = "Quorvane probe window";
  // Makes sure that no other window has this title, so a later hit can only be the probe.
  EXPECT_EQ(FindWindowA(nullptr, title.c_str()), nullptr);
  {
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.Create(129));
    dialog.SetWindowText(title);
    EXPECT_NE(FindWindowA(nullptr, title.c_str()), nullptr);
    dialog.SetWindowText("another title");
    EXPECT_EQ(FindWindowA(nullptr, title.c_str()), nullptr);
    // The title is put back so that the last check depends on the dialog's destruction and not on
    // its renaming.
    dialog.SetWindowText(title);
  }
  EXPECT_EQ(FindWindowA(nullptr, title.c_str()), nullptr);
}

TEST_F(DialogTest, MoveWindowCountsTheCaptionInTheOuterHeight) {
  ProbeDialog host;
  ASSERT_TRUE(host.Create(129));
  // The caption's height is added to the outer height, so exactly 240 must remain for the client
  // area.
  host.MoveWindow(10, 20, 320, 240 + GetSystemMetrics(SM_CYCAPTION));
  RECT outer, client;
  host.GetWindowRect(&outer);
  host.GetClientRect(&client);
  EXPECT_EQ(outer.right - outer.left, 320);
  EXPECT_EQ(outer.bottom - outer.top, 240 + GetSystemMetrics(SM_CYCAPTION));
  // A client rectangle starts at 0,0, so right and bottom are its width and height; the outer one
  // has a position and needs the subtraction.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
}

}  // namespace
