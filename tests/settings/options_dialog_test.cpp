// "Detector options" driven as a user would: boxes clicked, numbers typed, closed with OK or
// Cancel; what OK takes is what the file holds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/FileBytes.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorOptionsDialog.h"
#include "settings/OptionsFile.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

// Ties a check box's control number to the option it sets and to that option's key in the file.
// The member pointer lets one loop check any of them through detectorOptions.*flag.
struct BoxOption {
  int control;
  bool DetectorOptions::*flag;
  const char* key;
};

const BoxOption kBoxes[] = {
    {1080, &DetectorOptions::ignoreLightChanges, "ignore_light_changes"},
    {1083, &DetectorOptions::showChanges, "show_changes"},
};

// The same link for a number field. Both bounds are inclusive: the maximum is accepted, while
// minimum - 1 and maximum + 1 are refused.
struct NumberOption {
  int control;
  int DetectorOptions::*number;
  const char* key;
  int minimum;
  int maximum;
};

const NumberOption kNumbers[] = {
    {1081, &DetectorOptions::minimumSpeck, "minimum_speck", 1, 10000},
    {1082, &DetectorOptions::minimumTests, "minimum_tests", 1, 50},
    {1084, &DetectorOptions::preEventSeconds, "pre_event_seconds", 0, 10},
    {1085, &DetectorOptions::keepMegabytes, "keep_megabytes", 0, 10000000},
    {1086, &DetectorOptions::keepDays, "keep_days", 0, 36500},
};

class OptionsDialogTest : public AppFixture {
 protected:
  // Opens the dialog, lets `user` work in it once it runs, and returns how it ended. A user
  // who leaves it open fails the test, and the dialog is cancelled.
  INT_PTR Run(const std::function<void()>& user) {
    // Lives on the stack of this call, so the dialog pointer and the helpers that use it are valid
    // only while the user function runs.
    CDetectorOptionsDialog fresh;
    dialog = &fresh;
    // Has to be queued before DoModal, which blocks until the dialog ends; the timer fires once
    // the dialog's event loop is running.
    QTimer::singleShot(0, [this, user] {
      user();
      // Also reached when an ASSERT in the user function fails, since that only returns from the
      // function. Without the cancel, DoModal would never return and the test would hang.
      if (!dialog->HasEnded()) {
        ADD_FAILURE() << "the dialog is still open";
        dialog->SendCommand(IDCANCEL);
      }
    });
    const INT_PTR result = fresh.DoModal();
    dialog = nullptr;
    return result;
  }

  QWidget* Control(int number) const { return dialog->GetDlgItem(number)->widget(); }
  bool Ticked(int box) const { return static_cast<QAbstractButton*>(Control(box))->isChecked(); }
  // The cast is unchecked, so the number must belong to a button: a check box, or 1 for OK and 2
  // for Cancel.
  void Click(int control) { static_cast<QAbstractButton*>(Control(control))->click(); }
  CString Shown(int control) const { return dialog->GetDlgItem(control)->GetWindowText(); }
  void Type(int edit, const std::string& text) {
    auto* line = static_cast<QLineEdit*>(Control(edit));
    // With everything selected, the insert replaces the old text; inserting an empty string just
    // clears the field.
    line->selectAll();
    line->insert(QString::fromStdString(text));
  }

  CDetectorOptionsDialog* dialog = nullptr;
};

TEST_F(OptionsDialogTest, OpensShowingTheOptionsInTabOrderByColumn) {
  // Positional values in member order: light changes, speck, tests, show changes, seconds,
  // megabytes, days. The numbers all differ, so two swapped fields would show.
  detectorOptions = {true, 40, 3, false, 4, 2000, 14};
  Run([&] {
    EXPECT_EQ(dialog->GetWindowText(), "Detector options");
    EXPECT_TRUE(Ticked(1080));
    EXPECT_FALSE(Ticked(1083));
    EXPECT_EQ(Shown(1081), "40");
    EXPECT_EQ(Shown(1082), "3");
    EXPECT_EQ(Shown(1084), "4");
    EXPECT_TRUE(Control(1084)->isEnabled());
    EXPECT_EQ(Shown(1085), "2000");
    EXPECT_EQ(Shown(1086), "14");
    // Down the left column, then the right, then OK and Cancel.
    QWidget* widget = Control(1080);
    for (int next : {1081, 1082, 1083, 1084, 1085, 1086, 1, 2}) {
      // The focus chain also holds widgets that never take focus, such as labels, so those are
      // stepped over to find what the Tab key would reach.
      widget = widget->nextInFocusChain();
      while (widget->focusPolicy() == Qt::NoFocus) widget = widget->nextInFocusChain();
      EXPECT_EQ(widget, Control(next)) << "after the control before " << next;
    }
    // Each number's label has a mnemonic that leads to it.
    const std::pair<const char*, int> labels[] = {{"Minimum &speck", 1081}, {"Minimum &tests", 1082},
                                                  {"Seconds &before the event", 1084},
                                                  {"Keep at most (&MB)", 1085}, {"Keep at most (&days)", 1086}};
    for (const auto& [text, edit] : labels) {
      QLabel* label = nullptr;
      // Labels are found by their full text including the ampersand, so a changed mnemonic fails
      // here as well.
      for (QLabel* candidate : dialog->widget()->findChildren<QLabel*>())
        if (candidate->text() == text) label = candidate;
      ASSERT_NE(label, nullptr) << text;
      EXPECT_EQ(label->buddy(), Control(edit)) << text;
    }
    dialog->SendCommand(IDCANCEL);
  });
}

TEST_F(OptionsDialogTest, OkTakesAndWritesWhatItShowsAndCancelNeither) {
  // A comment and a key the program does not know, to show that saving keeps lines it did not
  // write.
  WriteFileText("QUORVANE.CONF", "# kept\nfuture_key = 3\n");
  EXPECT_EQ(Run([&] {
              Click(1080);
              Type(1081, "25");
              Type(1086, "7");
              dialog->SendCommand(IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_FALSE(detectorOptions.ignoreLightChanges);
  EXPECT_EQ(detectorOptions.minimumSpeck, 1);
  EXPECT_EQ(ReadFileText("QUORVANE.CONF"), "# kept\nfuture_key = 3\n");

  EXPECT_EQ(Run([&] {
              for (const BoxOption& box : kBoxes) Click(box.control);
              // The largest value of each range, which also checks that the upper bound itself is
              // accepted.
              for (const NumberOption& number : kNumbers) Type(number.control, std::to_string(number.maximum));
              Click(1);
            }),
            IDOK);
  const std::string file = ReadFileText("QUORVANE.CONF");
  // rfind with position 0 can match only at the start, so this asks whether the file begins with
  // the old lines.
  EXPECT_EQ(file.rfind("# kept\nfuture_key = 3\n", 0), 0u) << file;
  for (const BoxOption& box : kBoxes) {
    EXPECT_TRUE(detectorOptions.*box.flag) << box.key;
    EXPECT_NE(file.find(std::string("\n") + box.key + " = yes\n"), std::string::npos) << file;
  }
  for (const NumberOption& number : kNumbers) {
    EXPECT_EQ(detectorOptions.*number.number, number.maximum) << number.key;
    // The line breaks on both sides make this match a whole line, such as keep_days = 36500, and
    // not part of a longer key or number.
    EXPECT_NE(file.find("\n" + std::string(number.key) + " = " + std::to_string(number.maximum) + "\n"),
              std::string::npos)
        << file;
  }
  // The file reads back as the dialog showed it.
  const DetectorOptions shown = detectorOptions;
  // Cleared first, so the numbers compared below must come from the file.
  detectorOptions = DetectorOptions{};
  LoadOptionsFile();
  for (const NumberOption& number : kNumbers) EXPECT_EQ(detectorOptions.*number.number, shown.*number.number);
}

TEST_F(OptionsDialogTest, ANumberOutsideItsRangeKeepsTheDialogOpenAtThatNumber) {
  for (const NumberOption& number : kNumbers) {
    // For the speck size these are 0, 10001, 12abc and nothing. A parser that stopped at the first
    // letter would read 12abc as 12, which is in range for four of the five fields.
    for (const std::string& typed : {std::to_string(number.minimum - 1), std::to_string(number.maximum + 1),
                                     std::string("12abc"), std::string("")}) {
      desktop.messages.clear();
      detectorOptions = DetectorOptions{};
      Run([&] {
        // A valid change made along with the bad number; the check after the run shows that it was
        // not taken on its own.
        Click(1080);
        Type(number.control, typed);
        Click(1);
        EXPECT_FALSE(dialog->HasEnded()) << number.key << " " << typed;
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].text, "Please enter an integer between " + std::to_string(number.minimum) +
                                                " and " + std::to_string(number.maximum) + ".");
        EXPECT_EQ(desktop.messages[0].caption, "Detector options");
        EXPECT_EQ(dialog->widget()->focusWidget(), Control(number.control)) << number.key;
        dialog->SendCommand(IDCANCEL);
      });
      EXPECT_FALSE(detectorOptions.ignoreLightChanges) << "nothing is taken from a refused OK";
    }
  }
  // After 20 refused attempts, five fields with four texts each, there is still no file, so a
  // refused OK writes nothing either.
  EXPECT_FALSE(std::filesystem::exists("QUORVANE.CONF"));
}

}  // namespace
