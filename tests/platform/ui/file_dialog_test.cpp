// The framework's file and colour dialogs on the desktop seam, and the real desktop's
// choosers driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ui/ColorDialog.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"

namespace {

// Answers the choosers as scripted and keeps what they were asked.
class RecordingDesktop final : public ui::Desktop {
 public:
  // Registers itself for its own lifetime. The destructor takes the pointer out again, so a later
  // test that asks ui::GetDesktop() does not reach an object that is gone.
  RecordingDesktop() { ui::SetDesktop(this); }
  ~RecordingDesktop() override { ui::SetDesktop(nullptr); }
  int MessageBox(CWnd*, const std::string&, const std::string&, UINT) override { return IDOK; }
  // Stores the question before it answers, so a test can check what was asked even when the answer
  // is a cancel.
  std::optional<std::string> ChooseFile(CWnd* owner, const ui::FileChoice& choice) override {
    fileOwner = owner;
    fileChoice = choice;
    return fileAnswer;
  }
  std::optional<COLORREF> ChooseColor(CWnd* owner, COLORREF initial) override {
    colorOwner = owner;
    colorInitial = initial;
    return colorAnswer;
  }

  CWnd* fileOwner = nullptr;
  ui::FileChoice fileChoice;
  // Empty means that the user cancelled, which is also the answer when a test sets nothing.
  std::optional<std::string> fileAnswer;
  CWnd* colorOwner = nullptr;
  COLORREF colorInitial = 0;
  std::optional<COLORREF> colorAnswer;
};

TEST(FileDialogTest, AsksTheDesktopWithItsParametersAndGivesThePath) {
  RecordingDesktop desktop;
  CWnd owner;
  desktop.fileAnswer = "/videos/clip.AVI";
  // FALSE asks for a save chooser and arrives as `open == false`. The other arguments are expected
  // to reach the desktop unchanged, including the trailing bar of the filter.
  CFileDialog dialog(FALSE, "AVI", "TEST.AVI", OFN_HIDEREADONLY, "(*.avi)|*.avi|", &owner);
  // The initial name is not a result: the path stays empty until DoModal has been answered.
  EXPECT_EQ(dialog.GetPathName(), "");
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), "/videos/clip.AVI");
  EXPECT_FALSE(desktop.fileChoice.open);
  EXPECT_EQ(desktop.fileChoice.defaultExtension, "AVI");
  EXPECT_EQ(desktop.fileChoice.initialName, "TEST.AVI");
  EXPECT_EQ(desktop.fileChoice.filter, "(*.avi)|*.avi|");
  EXPECT_EQ(desktop.fileChoice.flags, OFN_HIDEREADONLY);
  EXPECT_EQ(desktop.fileOwner, &owner);

  // The same desktop serves both dialogs, and its record still holds the first one's values. The
  // empty strings and the null owner expected below therefore show that the second call replaced
  // each of them.
  desktop.fileAnswer.reset();
  // Only the mode is given, so the flags and the owner checked below are the constructor's default
  // arguments.
  CFileDialog open(TRUE);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  EXPECT_EQ(open.GetPathName(), "");
  EXPECT_TRUE(desktop.fileChoice.open);
  EXPECT_EQ(desktop.fileChoice.defaultExtension, "");
  EXPECT_EQ(desktop.fileChoice.initialName, "");
  EXPECT_EQ(desktop.fileChoice.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(desktop.fileOwner, nullptr);
}

TEST(ColorDialogTest, GivesTheChosenColourOrKeepsTheInitialOne) {
  RecordingDesktop desktop;
  // No answer has been set yet, so this dialog is cancelled and GetColor must fall back to the
  // colour it was built with.
  CColorDialog cancelled(RGB(1, 2, 3));
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(desktop.colorInitial, RGB(1, 2, 3));
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 2, 3));

  CWnd owner;
  desktop.colorAnswer = RGB(200, 100, 50);
  CColorDialog chosen(0, 0, &owner);
  EXPECT_EQ(chosen.DoModal(), IDOK);
  EXPECT_EQ(chosen.GetColor(), RGB(200, 100, 50));
  EXPECT_EQ(desktop.colorOwner, &owner);
}

// A fresh folder holding an extensionless program "run-me", entered for the test.
class ChooserFolder : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's inside `pattern` itself, which is why it gets writable characters and
  // why `path` is taken only afterwards. The old working directory is read first, because the last
  // line of the body changes it.
  ChooserFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-chooser-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test looks for it. No execute permission is set, so finding the program must not depend on
    // one.
    std::ofstream(path + "/run-me") << "#!/bin/sh\n";
    std::filesystem::current_path(path);
  }
  // The process leaves the folder before it is removed. The overloads with an error code are used
  // because an exception that leaves a destructor would end the whole test program.
  ~ChooserFolder() override {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;

 private:
  std::filesystem::path previous_;
};

class DefaultExtensionTest : public ChooserFolder {};

TEST_F(DefaultExtensionTest, IsAddedToANameWithoutExtensionUnlessAnOpenChooserFindsIt) {
  // One call of WithDefaultExtension: the name as typed, whether the chooser is an open one, and
  // the name expected back.
  struct Case {
    std::string typed;
    bool open;
    std::string returned;
  };
  // An extension that is already there is kept, whatever its case or kind: "clip.avi" does not
  // become "clip.avi.AVI" and "clip.mov" stays. The last row ends in a slash and so has no file
  // name to extend.
  const Case table[] = {
      {path + "/clip", false, path + "/clip.AVI"},
      {path + "/clip.avi", false, path + "/clip.avi"},
      {path + "/clip.mov", false, path + "/clip.mov"},
      {path + "/run-me", false, path + "/run-me.AVI"},  // a save chooser always adds it
      {path + "/run-me", true, path + "/run-me"},       // an existing program keeps its name
      {path + "/missing", true, path + "/missing.AVI"},
      {path + "/missing.wav", true, path + "/missing.wav"},
      {"/folder.d/clip", false, "/folder.d/clip.AVI"},  // the dot of a folder is no extension
      {path + "/", false, path + "/"},
  };
  for (const Case& c : table) EXPECT_EQ(ui::WithDefaultExtension(c.typed, "AVI", c.open), c.returned) << c.typed;
  // With no default extension nothing is added, not even the dot.
  EXPECT_EQ(ui::WithDefaultExtension(path + "/clip", "", false), path + "/clip");
}

// The real desktop's choosers, answered by the test once they are open.
class RealChooserTest : public ChooserFolder {
 protected:
  // Must be called before the chooser is opened, because ChooseFile and ChooseColor block until it
  // closes. The zero timer then fires from the chooser's own event loop. `user` is captured by
  // value, since this function has returned by then. The cast also gives null when the modal
  // widget is of another kind than `Chooser`.
  template <class Chooser>
  static void WhenOpen(std::function<void(Chooser&)> user) {
    QTimer::singleShot(0, [user] {
      auto* chooser = qobject_cast<Chooser*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr) << "no chooser open";
      user(*chooser);
    });
  }
  // Works on Qt's own file dialog, whose name field has the object name "fileNameEdit"; a native
  // dialog would have no such child to find.
  static void TypeAndAccept(QFileDialog& chooser, const QString& name) {
    auto* edit = chooser.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    // QFileDialog declares accept() protected, so it is called through the public one of QDialog.
    // The call is virtual and still runs the file dialog's own checks of the typed name.
    static_cast<QDialog&>(chooser).accept();  // the OK button
  }
};

TEST_F(RealChooserTest, SaveChooserTakesAnyNameAddsTheExtensionAndAsksNothing) {
  ui::FileChoice choice;
  choice.open = false;
  choice.defaultExtension = "AVI";
  // The folder part decides where the chooser starts and only the file part goes into the name
  // field. That is why the bare "clip" typed below comes back as a path in this folder.
  choice.initialName = path + "/TEST.AVI";
  choice.filter = "(*.avi)|*.avi|";
  choice.flags = OFN_HIDEREADONLY;
  WhenOpen<QFileDialog>([](QFileDialog& chooser) {
    EXPECT_EQ(chooser.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(chooser.testOption(QFileDialog::DontConfirmOverwrite));
    // The filter is a list of description and pattern pairs split by bars. The single pair here
    // must give exactly one entry, with none for the trailing bar.
    EXPECT_EQ(chooser.nameFilters(), QStringList{"(*.avi)"});
    EXPECT_EQ(chooser.findChild<QLineEdit*>("fileNameEdit")->text(), "TEST.AVI");
    TypeAndAccept(chooser, "clip");
  });
  EXPECT_EQ(ui::GetDesktop().ChooseFile(nullptr, choice), path + "/clip.AVI");
}

TEST_F(RealChooserTest, ProgramChooserListsEveryFileAndKeepsAnExtensionlessProgram) {
  ui::FileChoice choice;
  choice.open = true;
  choice.defaultExtension = "EXE";
  // A blank name stands for no name and must not show up as a space in the field.
  choice.initialName = " ";
  choice.filter = "(*.exe;*.com;*.bat)|*.exe;*.com;*.bat|All files (*)|*|";
  choice.flags = OFN_HIDEREADONLY;
  WhenOpen<QFileDialog>([this](QFileDialog& chooser) {
    EXPECT_EQ(chooser.acceptMode(), QFileDialog::AcceptOpen);
    // AnyFile even for opening: ExistingFile would refuse a name that is not there, and the second
    // half of this test types one.
    EXPECT_EQ(chooser.fileMode(), QFileDialog::AnyFile);
    // Patterns that were separated by semicolons come out separated by spaces, the form Qt's name
    // filters take.
    const QStringList entries = {"(*.exe *.com *.bat)", "All files (*)"};
    EXPECT_EQ(chooser.nameFilters(), entries);
    EXPECT_EQ(chooser.findChild<QLineEdit*>("fileNameEdit")->text(), "");  // not the blank name
    TypeAndAccept(chooser, QString::fromStdString(path + "/run-me"));
  });
  EXPECT_EQ(ui::GetDesktop().ChooseFile(nullptr, choice), path + "/run-me");

  // A name that does not exist may be typed too, and gets the extension.
  WhenOpen<QFileDialog>(
      [this](QFileDialog& chooser) { TypeAndAccept(chooser, QString::fromStdString(path + "/later")); });
  // Unlike "run-me", "later" is not in the folder, so the default extension is added although this
  // is an open chooser.
  EXPECT_EQ(ui::GetDesktop().ChooseFile(nullptr, choice), path + "/later.EXE");
}

TEST_F(RealChooserTest, CancelledChoosersGiveNothing) {
  WhenOpen<QFileDialog>([](QFileDialog& chooser) { chooser.reject(); });
  EXPECT_EQ(ui::GetDesktop().ChooseFile(nullptr, ui::FileChoice{}), std::nullopt);
  WhenOpen<QColorDialog>([](QColorDialog& chooser) { chooser.reject(); });
  EXPECT_EQ(ui::GetDesktop().ChooseColor(nullptr, RGB(1, 2, 3)), std::nullopt);
}

TEST_F(RealChooserTest, ColourChooserStartsAtTheInitialColourAndGivesTheChosenOne) {
  WhenOpen<QColorDialog>([](QColorDialog& chooser) {
    // The three components differ, so a conversion that swapped red and blue would show here.
    // COLORREF keeps red in the lowest byte: RGB(10, 20, 30) is 10 + 20 * 256 + 30 * 65536.
    EXPECT_EQ(chooser.currentColor(), QColor(10, 20, 30));
    chooser.setCurrentColor(QColor(200, 100, 50));
    static_cast<QDialog&>(chooser).accept();  // the OK button
  });
  EXPECT_EQ(ui::GetDesktop().ChooseColor(nullptr, RGB(10, 20, 30)), RGB(200, 100, 50));
}

// Dialog 134 has no default button: Enter clicks a push button that has the focus and
// nothing else.
class CommandProbe : public CDialog {
 public:
  CommandProbe() : CDialog(134) {
    MapCommand(1017, &CommandProbe::OnAreas);
    MapCommand(1023, &CommandProbe::OnFileName);
  }
  void OnAreas() { commands.push_back(1017); }
  void OnFileName() { commands.push_back(1023); }
  // Records the call without passing it to the base class. An Enter that fell through to the
  // dialog would thus appear as IDOK in `commands` and fail the comparison, instead of closing the
  // dialog unnoticed.
  void OnOK() override { commands.push_back(IDOK); }
  std::vector<int> commands;
};

TEST(DialogKeysTest, EnterClicksOnlyAFocusedPushButtonInADialogWithoutDefault) {
  CommandProbe dialog;
  ASSERT_TRUE(dialog.Create(134));
  dialog.widget()->show();
  // Sends the key straight to the control's widget, so the test does not depend on which widget
  // really has the focus. sendEvent returns after the handlers have run, so `commands` can be
  // checked at once.
  auto press = [&](int control) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetDlgItem(control)->widget(), &enter);
  };
  press(1018);  // a check box
  press(1019);  // an edit
  EXPECT_EQ(dialog.commands, std::vector<int>{});
  press(1023);  // a push button, as if it had the focus
  EXPECT_EQ(dialog.commands, std::vector<int>{1023});
}

}  // namespace
