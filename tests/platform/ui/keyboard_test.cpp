// The keyboard in the dialogs: a mnemonic of its own for every control, Tab column by
// column, the up-down control a tab stop, plain accessible names.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <map>
#include <set>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/UpDownWidget.h"

namespace {

// Gives the upper-case letter after the first ampersand, so "FRAMES/S&EC" gives 'E' and captions
// that differ only in case count as a clash. Without an ampersand, or with one at the very end,
// the result is a null QChar.
QChar MnemonicOf(const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  const qsizetype at = text.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
}

// Tells which controls must have a mnemonic. Edits and up-down controls are let off even when they
// are tab stops.
bool TakesTheFocus(const ui::ControlTemplate& control) {
  return control.Has("tabstop") && control.kind != "edit" && control.kind != "updown";
}

// The settings dialog's 28 controls outnumber the letters of its captions, which stay as they
// are: one button and the edits are reached by Tab alone.
const std::map<int, std::set<int>> kWithoutMnemonic = {{134, {1027}}};

TEST(KeyboardTest, EveryButtonAndCheckBoxHasAMnemonicOfItsOwnInItsWindow) {
  for (const int number : {100, 102, 130, 134, 135, 136}) {
    // A number added to the list above needs a template, because the result is dereferenced
    // straight away.
    const ui::DialogTemplate layout = *ui::FindDialogTemplate(number);
    std::set<QChar> seen;
    for (const ui::ControlTemplate& control : layout.controls) {
      const QChar mnemonic = MnemonicOf(control.caption);
      if (mnemonic.isNull()) {
        const auto exempt = kWithoutMnemonic.find(number);
        // Fails only for a control that must have a mnemonic and is not listed as exempt. Control
        // 1027 passes in dialog 134, but the same number would fail in another dialog.
        EXPECT_FALSE(TakesTheFocus(control) && (exempt == kWithoutMnemonic.end() || !exempt->second.count(control.number)))
            << "dialog " << number << " control " << control.number << " has no mnemonic";
        continue;
      }
      // insert() reports false when the letter is already in the set. The set starts empty for
      // each dialog, so letters may repeat between dialogs.
      EXPECT_TRUE(seen.insert(mnemonic).second) << "dialog " << number << ": '" << mnemonic.toLatin1() << "' twice";
    }
  }
}

class MainWindowKeyboardTest : public ::testing::Test {
 protected:
  // Create comes first because widget() is used right after it. The events are processed so that
  // the activation takes effect: hasFocus() is true only in an active window.
  MainWindowKeyboardTest() {
    dialog.Create(102);
    dialog.widget()->show();
    dialog.widget()->activateWindow();
    QApplication::processEvents();
  }
  QWidget* Control(int number) { return dialog.GetDlgItem(number)->widget(); }
  // Goes directly to `target`, whichever widget has the focus, and has been handled when it
  // returns.
  void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
  }
  CDialog dialog{102};
};

// Left column (AVI, picture, QUIT, ABOUT), middle (video and device), right (detector).
TEST_F(MainWindowKeyboardTest, TabGoesColumnByColumnAndTheFrameRateIsATabStop) {
  const std::vector<int> order = {1013, 1059, 1010, 1011, 1015, 1014, 1056, 1,    1063, 1000, 1001,
                                  1006, 1007, 1008, 1002, 1003, 1004, 1005, 1042, 1041, 1040};
  QWidget* at = Control(order.front());
  for (std::size_t i = 1; i < order.size(); ++i) {
    // The focus chain also holds widgets that Tab passes over, so those without the tab policy are
    // skipped. The chain is a ring, so the inner loop ends as long as one widget in it accepts
    // Tab.
    do at = at->nextInFocusChain();
    while (!(at->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(at, Control(order[i])) << "after " << order[i - 1] << " comes " << at->objectName().toStdString();
  }
}

TEST_F(MainWindowKeyboardTest, TheFrameRatesMnemonicFocusesTheUpDownWhoseArrowsStepIt) {
  auto* upDown = dynamic_cast<ui::UpDownWidget*>(Control(1008));
  ASSERT_NE(upDown, nullptr);
  upDown->SetRange(1, 60);
  upDown->SetPosition(20);
  // Puts the focus on another control first, so that the later hasFocus() can only be the work of
  // the mnemonic.
  Control(1)->setFocus();
  const QKeySequence frameRate = QKeySequence::mnemonic("FRAMES/S&EC");
  ASSERT_FALSE(frameRate.isEmpty());
  // Alt+E as the shortcut map delivers it to the group box that owns it.
  QWidget* group = nullptr;
  // The group box is found by its title property. Widgets without such a property give an empty
  // string and do not match, so no cast to a particular class is needed.
  for (QWidget* child : dialog.widget()->findChildren<QWidget*>()) {
    if (child->property("title").toString() == "FRAMES/S&EC") group = child;
  }
  ASSERT_NE(group, nullptr);
  QShortcutEvent event(frameRate, 0);
  QApplication::sendEvent(group, &event);
  EXPECT_TRUE(upDown->hasFocus());
  Press(upDown, Qt::Key_Up);
  EXPECT_EQ(upDown->Position(), 21);
  Press(upDown, Qt::Key_Down);
  Press(upDown, Qt::Key_Down);
  // One step up from 20 gave 21, and two steps down from there give 19, so each key press moves
  // the value by exactly one.
  EXPECT_EQ(upDown->Position(), 19);
}

TEST_F(MainWindowKeyboardTest, AccessibleNamesKeepThePlainText) {
  QAccessibleInterface* run = QAccessible::queryAccessibleInterface(Control(1000));
  ASSERT_NE(run, nullptr);
  // The ampersand is dropped from the spoken name only. The button's own text must keep it, or its
  // mnemonic would be lost.
  EXPECT_EQ(run->text(QAccessible::Name), "VIDEO RUN");
  EXPECT_EQ(static_cast<QAbstractButton*>(Control(1000))->text(), "VIDEO &RUN");
}

}  // namespace
