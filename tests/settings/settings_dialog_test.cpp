// "ADJUST MOTION DETECTOR" driven as a user would: boxes clicked, numbers typed, names chosen,
// closed with OK, Escape or Enter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/ui/FileDialog.h"
#include "settings/DetectorSettings.h"
#include "settings/DetectorSettingsDialog.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

struct BoxField {
  int control;
  BYTE DetectorSettings::*flag;
};

// Each row ties a control number to the flag it must show and store. The tests loop over this
// table, so a box missing here goes unchecked, and the searches by control number below rely on
// finding their row.
const BoxField kBoxes[] = {
    {1037, &DetectorSettings::untilFirstDetection},  {1033, &DetectorSettings::oftenAsPossible},
    {1034, &DetectorSettings::testEvery},            {1018, &DetectorSettings::recordAvi},
    {1020, &DetectorSettings::onlyOneAvi},           {1035, &DetectorSettings::newAviEachDetection},
    {1021, &DetectorSettings::takePicture},          {1025, &DetectorSettings::onlyOnePicture},
    {1022, &DetectorSettings::newPictureEachDetection}, {1043, &DetectorSettings::playSound},
    {1044, &DetectorSettings::playInLoop},           {1046, &DetectorSettings::executeProgram},
    {1049, &DetectorSettings::executeOnce},          {1050, &DetectorSettings::executeEachDetection},
    {1051, &DetectorSettings::createProtocol},       {1054, &DetectorSettings::checkAgainstStart},
    {1055, &DetectorSettings::checkAgainstPrevious},
};

struct NumberField {
  int control;
  std::int16_t DetectorSettings::*number;
};

const NumberField kNumbers[] = {
    {1024, &DetectorSettings::testIntervalSeconds},
    {1019, &DetectorSettings::aviLengthSeconds},
    {1061, &DetectorSettings::areaChangePercent},
    {1062, &DetectorSettings::colorDiffThreshold},
};

// The button opens the file dialog, and the label shows the name kept in the settings. The last
// three fields are what that dialog must be asked for.
struct NameChooser {
  int button;
  int label;
  char (DetectorSettings::*name)[kNameBufferSize];
  bool open;
  const char* extension;
  const char* filter;
};

const NameChooser kChoosers[] = {
    {1023, 1038, &DetectorSettings::motionAviFileName, false, "AVI", "(*.avi)|*.avi|"},
    {1026, 1039, &DetectorSettings::motionPictureFileName, false, "BMP", "(*.bmp)|*.bmp|"},
    {1027, 1045, &DetectorSettings::soundFileName, true, "WAV", "(*.wav)|*.wav|"},
    {1028, 1048, &DetectorSettings::programFileName, true, "EXE",
     "(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|All files (*)|*|"},
    {1029, 1052, &DetectorSettings::protocolFileName, false, "TXT", "(*.txt)|*.txt|"},
};

// Zeroes just the flags listed in kBoxes; numbers and names keep their values, which tests rely on
// when they expect defaults there.
void ClearAllFlags() {
  for (const BoxField& box : kBoxes) detectorSettings.*box.flag = 0;
}

class SettingsDialogTest : public AppFixture {
 protected:
  // Opens the dialog, lets `user` work in it once it runs, and returns how it ended. A user
  // who leaves it open fails the test, and the dialog is cancelled.
  INT_PTR Run(const std::function<void()>& user) {
    // Queued before DoModal because that call blocks until the dialog ends; the timer fires once
    // the dialog's event loop is running.
    QTimer::singleShot(0, [this, user] {
      user();
      // Without the cancel, a script that forgets to close the dialog would leave DoModal waiting
      // and hang the whole test run instead of failing it.
      if (!dialog.HasEnded()) {
        ADD_FAILURE() << "the dialog is still open";
        dialog.SendCommand(IDCANCEL);
      }
    });
    return dialog.DoModal();
  }

  QWidget* Control(int number) const { return dialog.GetDlgItem(number)->widget(); }
  // The cast is unchecked, so the number must belong to a button; the same holds for Click, and
  // for Type with a line edit.
  bool Ticked(int box) const { return static_cast<QAbstractButton*>(Control(box))->isChecked(); }
  void Click(int control) { static_cast<QAbstractButton*>(Control(control))->click(); }
  CString Shown(int control) const { return dialog.GetDlgItem(control)->GetWindowText(); }
  void Type(int edit, const char* text) {
    auto* line = static_cast<QLineEdit*>(Control(edit));
    // Selecting everything first makes the insert replace the old content. With an empty text the
    // insert just deletes the selection, which is how a field is emptied.
    line->selectAll();
    line->insert(QString::fromUtf8(text));
  }
  // The event is delivered at once to the control itself, whether or not it has the focus. Qt
  // passes a key that the control ignores on to its parent, so Escape sent to a box can reach the
  // dialog.
  void Press(int control, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Control(control), &press);
  }

  // One dialog object serves all the Run calls of a test, so tests that open it repeatedly also
  // check that nothing is carried over from the previous opening.
  CDetectorSettingsDialog dialog;
};

TEST_F(SettingsDialogTest, TheWindowHasNoDefaultButtonAndNoCloseBox) {
  Run([&] {
    EXPECT_EQ(dialog.GetWindowText(), "ADJUST MOTION DETECTOR");
    EXPECT_FALSE(dialog.widget()->windowFlags() & Qt::WindowCloseButtonHint);
    // A default button would be pressed by Enter, so none of the push buttons may be one.
    for (QPushButton* button : dialog.widget()->findChildren<QPushButton*>())
      EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    Click(1053);
  });
}

TEST_F(SettingsDialogTest, OpensShowingTheSettings) {
  ClearAllFlags();
  detectorSettings.testEvery = 1;
  detectorSettings.playInLoop = 1;
  detectorSettings.checkAgainstPrevious = 1;
  // These values include both ends of the 16-bit range. They must appear unchanged on opening,
  // because the floor of one applies when OK stores them, not when they are shown.
  detectorSettings.testIntervalSeconds = 0;
  detectorSettings.aviLengthSeconds = -5;
  detectorSettings.areaChangePercent = 32767;
  detectorSettings.colorDiffThreshold = -32768;
  CopyName(detectorSettings.soundFileName, "/sounds/bell.wav");
  Run([&] {
    // Exactly the three flags set above may be ticked; all the others were cleared first, so the
    // result doesn't depend on the defaults.
    for (const BoxField& box : kBoxes)
      EXPECT_EQ(Ticked(box.control), box.control == 1034 || box.control == 1044 || box.control == 1055)
          << box.control;
    EXPECT_EQ(Shown(1024), "0");
    EXPECT_EQ(Shown(1019), "-5");
    EXPECT_EQ(Shown(1061), "32767");
    EXPECT_EQ(Shown(1062), "-32768");
    EXPECT_EQ(Shown(1038), "MOVE_.AVI");
    EXPECT_EQ(Shown(1039), "MOVE_.BMP");
    EXPECT_EQ(Shown(1045), "/sounds/bell.wav");
    EXPECT_EQ(Shown(1048), " ");  // no program chosen yet
    EXPECT_EQ(Shown(1052), "CAM_PROT.TXT");
    Click(1053);
  });
  // OK stores what it shows: 0 and below become 1.
  EXPECT_EQ(detectorSettings.testIntervalSeconds, 1);
  EXPECT_EQ(detectorSettings.aviLengthSeconds, 1);
  EXPECT_EQ(detectorSettings.areaChangePercent, 32767);
  EXPECT_EQ(detectorSettings.colorDiffThreshold, 1);
}

TEST_F(SettingsDialogTest, OkStoresEachBoxInItsOwnFlag) {
  for (const BoxField& box : kBoxes) {
    // The previous round's OK left its flag set, so each round has to start from zero again.
    ClearAllFlags();
    EXPECT_EQ(Run([&] { Click(box.control); Click(1053); }), IDOK);
    // Checking all the flags, not just the clicked one, catches two boxes whose flags are swapped
    // as well as a click that changes a neighbour.
    for (const BoxField& other : kBoxes)
      EXPECT_EQ(detectorSettings.*other.flag, other.control == box.control ? 1 : 0)
          << "clicked " << box.control << ", flag of " << other.control;
  }
}

TEST_F(SettingsDialogTest, OkStoresEachNumberInItsOwnField) {
  Run([&] {
    // Each field is given its own control number, such as 1024 in field 1024, so a value that
    // lands in the wrong setting cannot match by chance.
    for (const NumberField& number : kNumbers) Type(number.control, std::to_string(number.control).c_str());
    Click(1053);
  });
  for (const NumberField& number : kNumbers) EXPECT_EQ(detectorSettings.*number.number, number.control);
}

TEST_F(SettingsDialogTest, NumbersAreReadLikeAtolWithTheirLow16BitsAndAFloorOfOne) {
  // The low 16 bits are taken as a signed number, then raised to at least 1. So 70000 - 65536
  // gives 4464, while 40000 becomes -25536 and is stored as 1. Text without leading digits counts
  // as 0, and "- 5" does too, because the space after the sign ends the number.
  const std::pair<const char*, std::int16_t> table[] = {
      {"abc", 1},        {"0", 1},       {"-5", 1},        {"12abc", 12},
      {"   7", 7},       {"+8", 8},      {"32767", 32767}, {"32768", 1},
      {"40000", 1},      {"70000", 4464}, {"4295037296", 4464},  // 70000 + 2^32
      {"12345678901234567890", 2770},  // its low 16 bits, however long the number
      {"99999999999999999999", 1},     {"-12345678901234567890", 1},
      {"", 1},           {"- 5", 1},     {" \t+00042x", 42},
  };
  for (const auto& [typed, stored] : table) {
    // None of the expected results is 30, so a round whose number was not stored is noticed.
    detectorSettings.testIntervalSeconds = 30;
    Run([&] {
      Type(1024, typed);
      Click(1053);
    });
    EXPECT_EQ(detectorSettings.testIntervalSeconds, stored) << '"' << typed << '"';
  }
}

TEST_F(SettingsDialogTest, AClickInAGroupLeavesOnlyTheClickedBoxTicked) {
  const std::vector<std::vector<int>> groups = {
      {1037, 1033, 1034}, {1020, 1035}, {1025, 1022}, {1049, 1050}, {1054, 1055}};
  for (const std::vector<int>& group : groups) {
    for (int clicked : group) {
      // Ticking everything opens the dialog with several boxes ticked in one group, a state that
      // clicks alone cannot reach. It also shows that boxes outside the group are left alone.
      for (const BoxField& box : kBoxes) detectorSettings.*box.flag = 1;  // every box ticked
      Run([&] {
        Click(clicked);  // already ticked: it stays ticked
        for (const BoxField& box : kBoxes) {
          // A box outside the group must still be ticked; inside it, only the clicked one may be.
          // For a click on 1020 that means 1035 goes off and the other fifteen stay on.
          const bool inGroup = std::find(group.begin(), group.end(), box.control) != group.end();
          EXPECT_EQ(Ticked(box.control), !inGroup || box.control == clicked) << "clicked " << clicked;
        }
        Click(1053);
      });
      // The same outcome is checked again in the stored flags, since what the boxes show and what
      // OK writes are separate steps.
      for (int member : group) {
        const auto field = std::find_if(std::begin(kBoxes), std::end(kBoxes),
                                        [member](const BoxField& b) { return b.control == member; })->flag;
        EXPECT_EQ(detectorSettings.*field, member == clicked ? 1 : 0) << "clicked " << clicked;
      }
    }
  }
}

TEST_F(SettingsDialogTest, BothAviBoxesFromTheFileStayTickedUntilOneIsClicked) {
  detectorSettings.onlyOneAvi = 1;
  detectorSettings.newAviEachDetection = 1;
  // Opening and pressing OK must not tidy up the pair: both flags come back as 1. The exclusion is
  // applied by a click, not by loading or storing.
  Run([&] {
    EXPECT_TRUE(Ticked(1020));
    EXPECT_TRUE(Ticked(1035));
    Click(1053);
  });
  EXPECT_EQ(detectorSettings.onlyOneAvi, 1);
  EXPECT_EQ(detectorSettings.newAviEachDetection, 1);
  Run([&] {
    // This box is already ticked, so the click has to clear its partner without unticking the box
    // itself.
    Click(1035);
    EXPECT_FALSE(Ticked(1020));
    EXPECT_TRUE(Ticked(1035));
    Click(1053);
  });
  EXPECT_EQ(detectorSettings.onlyOneAvi, 0);
  EXPECT_EQ(detectorSettings.newAviEachDetection, 1);
}

TEST_F(SettingsDialogTest, IndependentBoxesToggleFreely) {
  for (int box : {1018, 1021, 1043, 1044, 1046, 1051}) {
    ClearAllFlags();
    Run([&] {
      // Three clicks from a cleared flag go on, off, on, so OK must store 1. A box that could only
      // be switched on would fail at the second step.
      Click(box);
      EXPECT_TRUE(Ticked(box)) << box;
      Click(box);
      EXPECT_FALSE(Ticked(box)) << box;
      Click(box);
      Click(1053);
    });
    const auto field =
        std::find_if(std::begin(kBoxes), std::end(kBoxes), [box](const BoxField& b) { return b.control == box; })->flag;
    EXPECT_EQ(detectorSettings.*field, 1) << box;
  }
}

TEST_F(SettingsDialogTest, EachChooserStoresItsNameAtOnce) {
  for (const NameChooser& chooser : kChoosers) {
    // Copied before the dialog runs, because the choice overwrites the setting and the chooser
    // must have been offered the old name.
    const std::string before = detectorSettings.*chooser.name;
    const std::string chosen = "/chosen/" + std::to_string(chooser.button) + ".file";
    // Assigning a fresh list gives each round exactly one answer, with the button's number in the
    // path so that the five names differ.
    desktop.fileAnswers = {chosen};
    Run([&] {
      Click(chooser.button);
      EXPECT_EQ(std::string(detectorSettings.*chooser.name), chosen) << "before OK";
      EXPECT_EQ(Shown(chooser.label), chosen);
      // Leaving with Escape rather than OK shows that the name was stored by the choice itself and
      // is not undone by cancelling.
      Press(1018, Qt::Key_Escape);
    });
    EXPECT_EQ(std::string(detectorSettings.*chooser.name), chosen) << "after Escape";
    ASSERT_FALSE(desktop.fileChoices.empty());
    const ui::FileChoice& asked = desktop.fileChoices.back();
    EXPECT_EQ(asked.open, chooser.open) << chooser.button;
    EXPECT_EQ(asked.defaultExtension, chooser.extension);
    EXPECT_EQ(asked.initialName, before);
    EXPECT_EQ(asked.filter, chooser.filter);
    EXPECT_EQ(asked.flags, OFN_HIDEREADONLY);
  }
}

TEST_F(SettingsDialogTest, ACancelledChooserChangesNothing) {
  Run([&] {
    Type(1024, "99");
    Click(1027);  // no answer scripted: the user cancels
    EXPECT_EQ(Shown(1045), "ALARM1.WAV");
    // A successful choice shows the fields again from the last exchange and would lose the typed
    // 99; a cancelled one must leave the text alone.
    EXPECT_EQ(Shown(1024), "99");  // nothing was shown again
    Click(1053);
  });
  EXPECT_STREQ(detectorSettings.soundFileName, "ALARM1.WAV");
  EXPECT_EQ(detectorSettings.testIntervalSeconds, 99);
}

TEST_F(SettingsDialogTest, ALongPathIsCutTo199Characters) {
  // The path is 250 characters long, so what remains is the slash and the first 198 letters.
  const std::string chosen = "/" + std::string(249, 'p');
  desktop.fileAnswers = {chosen};
  Run([&] {
    Click(1029);
    Click(1053);
  });
  EXPECT_EQ(std::string(detectorSettings.protocolFileName), chosen.substr(0, 199));
}

TEST_F(SettingsDialogTest, EscapeAfterChoosingASoundKeepsTheNameButDropsTheRest) {
  ClearAllFlags();
  desktop.fileAnswers = {std::string("/sounds/siren.wav")};
  // The choice is stored at once, but the ticked box and the typed 5 live only in the dialog.
  // Escape drops them, so the flag stays 0 and the percentage keeps its default of 60.
  EXPECT_EQ(Run([&] {
              Click(1043);
              Type(1061, "5");
              Click(1027);
              Press(1043, Qt::Key_Escape);
            }),
            IDCANCEL);
  EXPECT_STREQ(detectorSettings.soundFileName, "/sounds/siren.wav");
  EXPECT_EQ(detectorSettings.playSound, 0);
  EXPECT_EQ(detectorSettings.areaChangePercent, 60);
}

TEST_F(SettingsDialogTest, ChoosingANameShowsAgainWhatTheLastExchangeTook) {
  // The two answers are used in order, one for each click on 1023, so the final name is the
  // second.
  desktop.fileAnswers = {std::string("/a.avi"), std::string("/b.avi")};
  Run([&] {
    Type(1024, "45");
    // Nothing had taken the typed 45 yet, so showing the fields again brings back the 30 from the
    // opening.
    Click(1023);  // the typed number was not taken
    EXPECT_EQ(Shown(1024), "30");
    Type(1024, "45");
    // The click on a box moves the fields into the dialog's own values, so 45 now survives the
    // next choice.
    Click(1018);  // a box click takes the fields
    Click(1023);
    EXPECT_EQ(Shown(1024), "45");
    EXPECT_TRUE(Ticked(1018));
    Click(1053);
  });
  EXPECT_EQ(detectorSettings.testIntervalSeconds, 45);
  EXPECT_STREQ(detectorSettings.motionAviFileName, "/b.avi");
}

TEST_F(SettingsDialogTest, EnterOnABoxOrAnEditLeavesTheDialogOpenAndChangesNothing) {
  // A copy from before the dialog opens, to compare with after the Escape.
  const DetectorSettings before = detectorSettings;
  Run([&] {
    Click(1018);
    Type(1024, "77");
    // Two boxes and two edits stand for the two kinds of control. Return and Enter are separate Qt
    // keys, the latter on the keypad, so both are sent.
    for (int control : {1018, 1034, 1024, 1062}) {
      Press(control, Qt::Key_Return);
      Press(control, Qt::Key_Enter);
      EXPECT_FALSE(dialog.HasEnded()) << control;
    }
    EXPECT_TRUE(desktop.fileChoices.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing else opened
    Press(1024, Qt::Key_Escape);
  });
  EXPECT_EQ(detectorSettings.recordAvi, before.recordAvi);
  EXPECT_EQ(detectorSettings.testIntervalSeconds, before.testIntervalSeconds);
}

TEST_F(SettingsDialogTest, SelectRelevantAreasRunsTheAreaDialogAndChangesNothingHere) {
  devices.Install(0);
  OpenMainWindow();  // the area dialog shows a snapshot of the live video
  ASSERT_TRUE(Tick());
  std::vector<std::string> opened;
  // Must be called before the click on 1017, which does not return while the area dialog is open;
  // the timer then closes that dialog from within its own event loop.
  auto closeAreaDialog = [&opened] {
    QTimer::singleShot(0, [&opened] {
      QWidget* modal = QApplication::activeModalWidget();
      // If no modal window opened, nothing is recorded, and the comparison of titles at the end
      // fails.
      if (!modal) return;
      opened.push_back(modal->windowTitle().toStdString());
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(modal, &escape);
    });
  };
  Run([&] {
    Type(1024, "44");
    // The second round shows that the area dialog can be opened again after Escape, with the
    // settings dialog still in use behind it.
    for (int click = 0; click < 2; ++click) {
      closeAreaDialog();
      Click(1017);
      EXPECT_FALSE(dialog.HasEnded());
      EXPECT_EQ(Shown(1024), "44");  // nothing was exchanged
    }
    Click(1053);
  });
  EXPECT_EQ(opened, (std::vector<std::string>{"SELECT RELEVANT AREAS", "SELECT RELEVANT AREAS"}));
  EXPECT_EQ(detectorSettings.testIntervalSeconds, 44);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(SettingsDialogTest, EachOpeningShowsTheCurrentSettings) {
  Run([&] {
    Click(1018);
    Type(1019, "3");
    Press(1019, Qt::Key_Escape);
  });
  // Changed between the two openings, so the second must show 12 and not the abandoned 3, and a
  // box ticked from the settings rather than from the earlier click.
  detectorSettings.aviLengthSeconds = 12;
  detectorSettings.takePicture = 1;
  Run([&] {
    EXPECT_FALSE(Ticked(1018));
    EXPECT_TRUE(Ticked(1021));
    EXPECT_EQ(Shown(1019), "12");
    Click(1053);
  });
}

}  // namespace
