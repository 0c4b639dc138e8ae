// Every control of the main window, clicked as a user would after the first tick.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "platform/files/FileOperations.h"
#include "platform/ui/FileDialog.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"
#include "fixtures/SmallDisk.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;
using testing_support::ScriptedDesktop;
using testing_support::ShownMessage;

// The enabling table of the main window: what the first tick and each handler do to each
// control. kCaps: enabled exactly when the driver offers that dialog; kKeep: unchanged.
enum Enabling { kOn, kOff, kCaps, kKeep };
// It fills index 0 of kColumns, where no handler belongs, and is itself the index of that column.
// It is not a command to send, so loops over the handlers start at column 1.
constexpr int kFirstTick = 0;
// The index of a command here is the index of its column in kEnablingTable, so both orders must
// change together. Some tests also use the indices directly: 5 is 1011, 6 is 1040 and 7 is 1041.
constexpr std::array<int, 8> kColumns = {kFirstTick, 1000, 1001, 1006, 1007, 1011, 1040, 1041};

// kCaps may stand only in the rows of 1002, 1003 and 1004. ExpectColumn looks up the driver's
// answer with at(), which throws for any other control.
struct TableRow {
  int control;
  std::array<Enabling, 8> columns;  // after the first tick, then the handlers of kColumns
};

// clang-format off
const TableRow kEnablingTable[] = {
    //        first  RUN    HALT   SHOW   HIDE   STOPAVI START  STOP
    {1,    {kOn,   kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep}},
    {1000, {kOff,  kOff,  kOn,   kKeep, kKeep, kKeep, kKeep, kKeep}},
    {1001, {kOn,   kOn,   kOff,  kKeep, kKeep, kKeep, kKeep, kKeep}},
    {1002, {kCaps, kKeep, kKeep, kKeep, kKeep, kCaps, kOff,  kCaps}},
    {1003, {kCaps, kKeep, kKeep, kKeep, kKeep, kCaps, kOff,  kCaps}},
    {1004, {kCaps, kKeep, kKeep, kKeep, kKeep, kCaps, kOff,  kCaps}},
    {1005, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1006, {kOff,  kKeep, kKeep, kOff,  kOn,   kKeep, kKeep, kKeep}},
    {1007, {kOn,   kKeep, kKeep, kOn,   kOff,  kKeep, kKeep, kKeep}},
    {1008, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1010, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1011, {kOff,  kKeep, kKeep, kKeep, kKeep, kOff,  kKeep, kKeep}},
    {1013, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1014, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1015, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1040, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1041, {kOff,  kKeep, kKeep, kKeep, kKeep, kKeep, kOn,   kOff}},
    {1042, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1056, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1059, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
    {1063, {kOn,   kKeep, kKeep, kKeep, kKeep, kOn,   kOff,  kOn}},
};
// clang-format on

using EnablingState = std::map<int, bool>;

// The braces zero the structure first, so the fields not set here are 0 and not random.
CAPDRIVERCAPS Caps(bool source, bool format, bool display) {
  CAPDRIVERCAPS caps{};
  caps.fHasDlgVideoSource = source;
  caps.fHasDlgVideoFormat = format;
  caps.fHasDlgVideoDisplay = display;
  return caps;
}

// A chooser that leaves the process in the folder it showed, as choosers may.
class WanderingDesktop final : public ui::Desktop {
 public:
  // The object makes itself the current desktop, so the enclosing scope decides how long the
  // wandering lasts.
  WanderingDesktop(ScriptedDesktop& answers, std::string folder) : answers_(answers), folder_(std::move(folder)) {
    ui::SetDesktop(this);
  }
  // Without this the program would keep a pointer to a destroyed desktop.
  ~WanderingDesktop() override { ui::SetDesktop(&answers_); }
  int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override {
    return answers_.MessageBox(owner, text, caption, type);
  }
  std::optional<std::string> ChooseFile(CWnd* owner, const ui::FileChoice& choice) override {
    // The folder changes before the answer is returned, so the calling code finds itself in the
    // wrong folder when it goes on.
    files::SetWorkingDirectory(folder_.c_str());
    return answers_.ChooseFile(owner, choice);
  }
  std::optional<COLORREF> ChooseColor(CWnd* owner, COLORREF initial) override {
    return answers_.ChooseColor(owner, initial);
  }

 private:
  // This is only a reference: the scripted desktop must outlive this object, whose destructor
  // installs it again.
  ScriptedDesktop& answers_;
  std::string folder_;
};

class MainWindowControlsTest : public AppFixture {
 protected:
  // By default the driver offers only the format dialog, so 1003 is enabled and 1002 and 1004 are
  // not. A failing ASSERT leaves just this helper; the test that called it runs on.
  void Start(const CAPDRIVERCAPS& caps = Caps(false, true, false)) {
    devices.Install(0).caps = caps;
    OpenMainWindow();
    ASSERT_TRUE(Tick());
  }
  // Closing comes first because it writes the settings from the program's state. A value set in
  // the options beforehand is lost in the reset, so a test that needs a stored one must do these
  // steps itself and save between reset and start.
  void Restart(const CAPDRIVERCAPS& caps = Caps(false, true, false)) {
    CloseMainWindow();
    testing_support::ResetProgramState();
    Start(caps);
  }

  // The cast gives null for a control that is no button, so callers pass the numbers of buttons
  // only. The spinner 1008 has ClickArrow instead.
  QAbstractButton* Button(int control) const {
    return qobject_cast<QAbstractButton*>(mainWindow_->GetDlgItem(control)->widget());
  }
  // A click of the mouse: nothing happens on a disabled control.
  void Click(int control) { Button(control)->click(); }
  void ClickArrow(const char* arrow) {
    // The arrows are child buttons of the spinner with the object names "up" and "down"; any other
    // name finds nothing to click.
    mainWindow_->GetDlgItem(1008)->widget()->findChild<QAbstractButton*>(arrow)->click();
  }
  UINT LastPreviewRate() const {
    // back() needs at least one message in the list, so this is for use after the first tick,
    // which sets the preview rate.
    return static_cast<UINT>(devices.MessagesOf(WM_CAP_SET_PREVIEWRATE).back().wParam);
  }

  EnablingState Enabling() const {
    EnablingState state;
    for (const TableRow& row : kEnablingTable) state[row.control] = Enabled(row.control) != 0;
    return state;
  }
  void SetEnabling(const std::function<bool(int control)>& enabled) {
    // The controls are switched directly, past the handlers, which gives states such as "all on"
    // that the table does not produce by itself.
    for (const TableRow& row : kEnablingTable) mainWindow_->GetDlgItem(row.control)->EnableWindow(enabled(row.control));
  }
  // Compares the controls with a column of the table, `before` standing for the unchanged ones.
  void ExpectColumn(std::size_t column, const EnablingState& before, const CAPDRIVERCAPS& caps,
                    const std::string& context) {
    // Only these three buttons depend on the driver. Comparing with 0 turns the Windows flags into
    // plain bools.
    const std::map<int, bool> offered = {{1002, caps.fHasDlgVideoSource != 0},
                                         {1003, caps.fHasDlgVideoFormat != 0},
                                         {1004, caps.fHasDlgVideoDisplay != 0}};
    for (const TableRow& row : kEnablingTable) {
      bool expected = false;
      switch (row.columns[column]) {
        case kOn: expected = true; break;
        case kOff: expected = false; break;
        case kCaps: expected = offered.at(row.control); break;
        // at() throws when `before` lacks the control, so an empty map will do only for a column
        // without kKeep, which is the first one.
        case kKeep: expected = before.at(row.control); break;
      }
      EXPECT_EQ(Enabled(row.control) != 0, expected) << context << ", control " << row.control;
    }
  }
  // START can begin a run: an area and an action are chosen.
  void ChooseAreaAndAction() {
    // The mask has its size only after the first tick, so this is called after Start. A mask made
    // anew later, as by the format button 1003, loses the selection again.
    std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
    SaveAreaMask();
    detectorSettings.playSound = 1;
  }

  // Runs `user` in the next modal dialog once it is open; one left open is cancelled.
  void InTheNextModal(std::function<void(QWidget&)> user) {
    // Call this before the action that opens the dialog. That action blocks until the dialog
    // closes, and the timer fires in the dialog's own event loop. If no dialog opens, the timer
    // finds none at the next event processing and the counter stays as it is.
    QTimer::singleShot(0, [this, user] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      ++modalsOpened;
      user(*modal);
      // A dialog that `user` did not close would block the test for good, so it is reported as a
      // failure and then cancelled with Escape.
      if (QApplication::activeModalWidget() == modal) {
        ADD_FAILURE() << "the modal dialog is still open";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(modal, &escape);
      }
    });
  }
  static void Press(QWidget& modal, Qt::Key key) {
    // The event goes straight to the dialog, so the test does not depend on which window has the
    // keyboard.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&modal, &press);
  }

  // InTheNextModal is silent when no dialog appears; only this count tells a test that its steps
  // really ran.
  int modalsOpened = 0;
};

TEST_F(MainWindowControlsTest, TheEnablingTableHoldsAfterTheFirstTickAndEveryHandler) {
  // The two drivers offer opposite dialogs, so 1002, 1003 and 1004 are each checked both as
  // offered and as not offered.
  for (const CAPDRIVERCAPS& caps : {Caps(false, true, false), Caps(true, false, true)}) {
    Restart(caps);
    ExpectColumn(kFirstTick, {}, caps, "first tick");
    // Without an area and an action START would refuse with a message and leave the START column
    // untested.
    ChooseAreaAndAction();
    for (std::size_t column = 1; column < kColumns.size(); ++column) {
      // One starting state is not enough: after "all on" kKeep looks like kOn, and after "all off"
      // it looks like kOff. Only both passes together tell them apart.
      for (bool before : {true, false}) {
        SetEnabling([before](int) { return before; });
        const EnablingState state = Enabling();
        // The command is sent directly, because in the "all off" pass a click on the disabled
        // button would do nothing.
        mainWindow_->SendCommand(kColumns[column]);
        ExpectColumn(column, state, caps,
                     "handler " + std::to_string(kColumns[column]) + (before ? " after all on" : " after all off"));
        // START has begun a run. It is stopped here so that the next pass starts without one; the
        // changed enabling does not matter, since SetEnabling overwrites it.
        if (detectionRun.active) mainWindow_->SendCommand(1041);
      }
    }
  }
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(MainWindowControlsTest, DuringARunOnlyTheVideoButtonsStopAndStopAviRecordChangeTheEnabling) {
  // All three driver dialogs are offered, so START has to switch off 1002, 1003 and 1004 from an
  // enabled state.
  const CAPDRIVERCAPS caps = Caps(true, true, true);
  Start(caps);
  ChooseAreaAndAction();
  EnablingState state = Enabling();
  Click(1040);
  ASSERT_TRUE(detectionRun.active);
  ExpectColumn(6, state, caps, "START");
  // These are the held controls written out a second time, so that a wrong entry in the START
  // column does not go unnoticed.
  for (int control : {1010, 1002, 1003, 1004, 1005, 1008, 1013, 1015, 1014, 1056, 1059, 1042, 1063})
    EXPECT_FALSE(Enabled(control)) << control;

  state = Enabling();
  Ticks(5);
  EXPECT_EQ(Enabling(), state) << "the run's ticks change nothing";

  // The live video buttons keep working; a click on one changes only its own column.
  for (int handler : {1001, 1000, 1007, 1006}) {
    // The order of the clicks matters, since a click needs an enabled button. 1001 is enabled at
    // first and its handler enables 1000; in the same way 1007 enables 1006.
    state = Enabling();
    Click(handler);
    // The position of the command is its column: 1001 is found at index 2, the HALT column.
    const auto column =
        static_cast<std::size_t>(std::find(kColumns.begin(), kColumns.end(), handler) - kColumns.begin());
    ExpectColumn(column, state, caps, "during the run, handler " + std::to_string(handler));
  }
  EXPECT_TRUE(detectionRun.active);

  // STOP AVI RECORD gives its set back while the run goes on.
  state = Enabling();
  // Button 1011 is disabled at this point, so a click would not reach the handler.
  mainWindow_->SendCommand(1011);
  // Afterwards 1040 and 1041 are both enabled: this column gives START back and leaves STOP as it
  // was.
  ExpectColumn(5, state, caps, "STOP AVI RECORD during the run");
  EXPECT_TRUE(detectionRun.active);
  state = Enabling();
  Click(1041);
  ExpectColumn(7, state, caps, "STOP");
  EXPECT_FALSE(detectionRun.active);
}

TEST_F(MainWindowControlsTest, TheOtherHandlersChangeNoEnabling) {
  Start();
  const auto none = [] {};
  const auto escapeTheModal = [this] { InTheNextModal([](QWidget& modal) { Press(modal, Qt::Key_Escape); }); };
  // TAKE A PICTURE comes before VIEW PICTURE, which then shows the picture.
  const std::pair<int, std::function<void()>> handlers[] = {
      {1002, none}, {1003, none}, {1004, none}, {1005, escapeTheModal}, {1013, none}, {1015, none},
      {1014, none}, {1059, none}, {1056, escapeTheModal}, {1042, escapeTheModal}, {1063, escapeTheModal},
  };
  for (const auto& [handler, prepare] : handlers) {
    for (int parity : {0, 1}) {
      // Half of the controls are on and half are off, and the second pass swaps them. A handler
      // that switches any control in either direction therefore shows in one of the two passes.
      SetEnabling([parity](int control) { return control % 2 == parity; });
      const EnablingState state = Enabling();
      prepare();
      mainWindow_->SendCommand(handler);
      EXPECT_EQ(Enabling(), state) << handler;
    }
  }
  // Four of the handlers open a dialog, 1005, 1056, 1042 and 1063, and each runs once per parity:
  // 4 x 2 = 8.
  EXPECT_EQ(modalsOpened, 8);
}

TEST_F(MainWindowControlsTest, DriverButtonsOpenTheDriversDialogs) {
  Start(Caps(true, true, true));
  const std::pair<int, UINT> table[] = {{1002, WM_CAP_DLG_VIDEOSOURCE},
                                        {1003, WM_CAP_DLG_VIDEOFORMAT},
                                        {1004, WM_CAP_DLG_VIDEODISPLAY},
                                        {1005, WM_CAP_DLG_VIDEOCOMPRESSION}};
  for (const auto& [button, message] : table) {
    // The list is emptied so that the count of 1 below covers this click alone.
    devices.ClearMessages();
    // The fake driver's own dialogs answer at once; the compression choice is a real window.
    if (button == 1005) InTheNextModal([](QWidget& modal) { Press(modal, Qt::Key_Escape); });
    Click(button);
    EXPECT_EQ(devices.MessagesOf(message).size(), 1u) << button;
  }
  EXPECT_EQ(devices.Driver(0).sourceDialogs, 1);
  EXPECT_EQ(devices.Driver(0).formatDialogs, 1);
  EXPECT_EQ(devices.Driver(0).displayDialogs, 1);
  EXPECT_EQ(modalsOpened, 1);
}

TEST_F(MainWindowControlsTest, VideoFormatEmptiesTheAreasSoStartAsksForOne) {
  struct Case {
    const char* name;
    std::optional<capture::FrameSize> newSize;
    std::int16_t width, height;
  };
  // With no new size the driver's dialog keeps 320 x 240. The areas must be emptied in that case
  // too, not only when the size changes.
  const Case cases[] = {{"size kept", std::nullopt, 320, 240},
                        {"size changed", capture::FrameSize{160, 120}, 160, 120}};
  for (const Case& c : cases) {
    Restart();
    ChooseAreaAndAction();
    devices.Driver(0).formatDialogSize = c.newSize;
    Click(1003);
    EXPECT_EQ(areaMask.width, c.width) << c.name;
    EXPECT_EQ(areaMask.height, c.height) << c.name;
    // For the changed size this is 4 + 160 x 120 = 19204 bytes.
    EXPECT_EQ(ReadFileText("MASK.BIN").size(), 4u + static_cast<std::size_t>(c.width * c.height)) << c.name;
    desktop.messages.clear();
    Click(1040);
    // The area and the action were chosen before the format click, so a refusal that asks for an
    // area shows that the click emptied the mask.
    ASSERT_EQ(desktop.messages.size(), 1u) << c.name;
    EXPECT_EQ(desktop.messages[0].text, "Select an area for testing !");
    EXPECT_EQ(desktop.messages[0].caption, "Can't start motion detection !");
    EXPECT_FALSE(detectionRun.active);
  }
}

TEST_F(MainWindowControlsTest, TheSpinnerStepsTheLabelAndThePreviewRate) {
  Start();
  ClickArrow("up");
  EXPECT_EQ(Text(1009), "21");
  // The division drops the fraction: 1000 / 21 = 47.6 gives 47 milliseconds.
  EXPECT_EQ(LastPreviewRate(), 47u);
  EXPECT_EQ(captureOptions.frameRate, 21);
  ClickArrow("down");
  EXPECT_EQ(Text(1009), "20");
  EXPECT_EQ(LastPreviewRate(), 50u);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(mainWindow_->GetDlgItem(1008)->widget(), &up);
  EXPECT_EQ(Text(1009), "21");
  ClickArrow("down");

  // At the ends of the range a click leaves the rate where it is.
  const std::tuple<std::int16_t, const char*, UINT> ends[] = {{60, "up", 16u}, {1, "down", 1000u}};
  // The expected times are those of the end rates themselves: 1000 / 60 gives 16 and 1000 / 1
  // gives 1000.
  for (const auto& [rate, arrow, milliseconds] : ends) {
    CloseMainWindow();
    testing_support::ResetProgramState();
    // The rate is set after the reset, which would undo it, and saved before Start, whose tick
    // loads it from the file.
    captureOptions.frameRate = rate;
    SaveSettingsFile();
    Start();
    // Two clicks go past the end, so a position that ran on unseen would need more than the one
    // click back below to change the label.
    ClickArrow(arrow);
    ClickArrow(arrow);
    EXPECT_EQ(Text(1009), std::to_string(rate)) << arrow;
    EXPECT_EQ(captureOptions.frameRate, rate);
    EXPECT_EQ(LastPreviewRate(), milliseconds);
    ClickArrow(std::string(arrow) == "up" ? "down" : "up");  // the position stayed at the end
    EXPECT_EQ(Text(1009), std::to_string(rate == 60 ? 59 : 2));
  }
}

struct FileButton {
  int button;
  int label;
  // The pointer to a member lets one test body serve both name buffers, for the AVI file and for
  // the picture.
  char (CaptureOptions::*name)[kNameBufferSize];
  const char* extension;
  const char* filter;
};

const FileButton kFileButtons[] = {
    {1013, 1012, &CaptureOptions::aviFileName, "AVI", "(*.avi)|*.avi|"},
    {1015, 1016, &CaptureOptions::pictureFileName, "BMP", "(*.bmp)|*.bmp|"},
};

TEST_F(MainWindowControlsTest, SelectFilenameAsksASaveChooserAndCutsLongPaths) {
  Start();
  for (const FileButton& file : kFileButtons) {
    // The name is copied into a string, because the buffer itself changes further down.
    const std::string before = captureOptions.*file.name;
    Click(file.button);  // cancelled
    EXPECT_EQ(std::string(captureOptions.*file.name), before);
    EXPECT_EQ(Text(file.label), before);
    // back() on an empty list is undefined, so this check has to end the test.
    ASSERT_FALSE(desktop.fileChoices.empty());
    const ui::FileChoice& asked = desktop.fileChoices.back();
    EXPECT_FALSE(asked.open) << file.button;
    EXPECT_EQ(asked.defaultExtension, file.extension);
    EXPECT_EQ(asked.initialName, before);
    EXPECT_EQ(asked.filter, file.filter);
    EXPECT_EQ(asked.flags, OFN_HIDEREADONLY);

    // The path has 250 characters, of which the first 199 are kept. The letter differs for each
    // button, so mixed-up buffers would show: 1013 % 26 = 25 gives 'z' and 1015 % 26 = 1 gives
    // 'b'.
    const std::string chosen = "/" + std::string(249, static_cast<char>('a' + file.button % 26));
    desktop.fileAnswers = {chosen};
    Click(file.button);
    EXPECT_EQ(std::string(captureOptions.*file.name), chosen.substr(0, 199)) << file.button;
    EXPECT_EQ(Text(file.label), chosen.substr(0, 199));
    // The chooser was asked before the new name was stored, so it still started from the old one.
    EXPECT_EQ(desktop.fileChoices.back().initialName, before);
  }
}

TEST_F(MainWindowControlsTest, AFileInAnotherFolderLeavesTheWorkFilesInTheWorkingDirectory) {
  const std::string other = directory.File("other");
  std::filesystem::create_directory(other);
  for (const FileButton& file : kFileButtons) {
    Restart();
    // The first tick has already written a mask. It is removed so that the file found at the end
    // can only come from the click on 1003.
    std::filesystem::remove(directory.File("MASK.BIN"));
    const std::string chosen = other + "/chosen." + file.extension;
    desktop.fileAnswers = {chosen};
    {
      // The block ends the wandering right after the click; the scripted desktop is back before
      // the checks.
      WanderingDesktop wandering(desktop, other);
      Click(file.button);
    }
    // The handler has to undo the chooser's change of folder. The mask and the settings are opened
    // by bare names and would otherwise land in `other`.
    EXPECT_EQ(files::GetWorkingDirectory(), directory.Path()) << file.button;
    EXPECT_EQ(std::string(captureOptions.*file.name), chosen);
    EXPECT_EQ(Text(file.label), chosen);
    Click(1003);  // writes the mask
    CloseMainWindow();  // writes the settings
    for (const char* work : {"MASK.BIN", "QRVN.INI"}) {
      EXPECT_TRUE(std::filesystem::exists(directory.File(work))) << work;
      EXPECT_FALSE(std::filesystem::exists(other + "/" + work)) << work;
    }
  }
}

TEST_F(MainWindowControlsTest, TakeAPictureReplacesTheFileWithoutAsking) {
  Start();
  WriteFileText("TEST.BMP", "an older picture");
  Click(1014);
  const std::string picture = ReadFileText("TEST.BMP");
  EXPECT_EQ(picture.substr(0, 2), "BM");
  // A 24-bit bitmap has 54 bytes of headers and three bytes per pixel: 54 + 230400 = 230454.
  EXPECT_EQ(picture.size(), 54u + 320u * 240u * 3u);
  EXPECT_TRUE(desktop.messages.empty());
}

// A picture that cannot be taken keeps the one before and says why; VIEW PICTURE still shows it.
TEST_F(MainWindowControlsTest, TakeAPictureThatFailsKeepsTheOldPictureAndSaysWhy) {
  Start();
  // The numbers are chosen so that the new picture does not fit beside the old one: 102400 +
  // 230454 is more than 307200. By itself it would fit, so a handler that removed the old file
  // first would be noticed.
  SmallDisk disk(300 * 1024);
  ASSERT_TRUE(disk.Ready());
  const std::string old(100 * 1024, 'p');
  WriteFileText(disk.File("TEST.BMP"), old);
  // snprintf cuts the path to the buffer and always ends it with a zero.
  std::snprintf(captureOptions.pictureFileName, sizeof captureOptions.pictureFileName, "%s",
                disk.File("TEST.BMP").c_str());
  Click(1014);
  // The first click fails for lack of room, the second because the driver delivers no frame. The
  // messages are checked below in this order.
  devices.Driver(0).savesFrames = false;
  Click(1014);

  EXPECT_EQ(ReadFileText(disk.File("TEST.BMP")), old);
  ASSERT_EQ(desktop.messages.size(), 2u);
  // Without a mounted small disk the write fails for another reason, so the expected text differs.
  const std::string full = disk.Mounted() ? "The disk is full." : "The file could not be written.";
  EXPECT_EQ(desktop.messages[0].text, "Can't take a picture !\n" + full);
  EXPECT_EQ(desktop.messages[1].text, "Can't take a picture !\nThere is no camera picture.");
  for (const ShownMessage& message : desktop.messages) {
    EXPECT_EQ(message.caption, "Problems occured !");
    EXPECT_EQ(message.type, UINT{MB_ICONEXCLAMATION | MB_OK});
  }
}

TEST_F(MainWindowControlsTest, ViewPictureWithAMissingFileShowsNothingAndSaysWhyOnStandardError) {
  Start();
  // No viewer is expected. Should one open, Escape closes it and the count below fails, where the
  // test would otherwise hang.
  InTheNextModal([](QWidget& modal) { Press(modal, Qt::Key_Escape); });
  testing::internal::CaptureStderr();
  Click(1056);
  // With no dialog the timer is still queued. It runs here, before the count is read and while the
  // fixture it points to exists.
  QCoreApplication::processEvents();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(modalsOpened, 0);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_NE(errors.find("\"TEST.BMP\" cannot be opened"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(MainWindowControlsTest, ViewPictureShowsThePictureFileInTheViewer) {
  Start();
  Click(1014);
  ASSERT_TRUE(files::Exists("TEST.BMP"));
  InTheNextModal([](QWidget& modal) {
    EXPECT_EQ(modal.windowTitle(), "PICTURE VIEWER");
    modal.findChild<QAbstractButton*>("1")->click();
  });
  Click(1056);
  EXPECT_EQ(modalsOpened, 1);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(MainWindowControlsTest, EachClickOnAviWithAudioReachesTheCaptureAtOnce) {
  Start();
  // The box is checked after the start, so the first click turns the sound off: the clicks give
  // off, on, off.
  for (const bool on : {false, true, false}) {
    Click(1059);
    EXPECT_EQ(captureOptions.aviWithAudio, on ? 1 : 0);
    EXPECT_EQ(videoCapture.GetSequenceParameters().fCaptureAudio != 0, on);
  }
}

TEST_F(MainWindowControlsTest, AdjustRunsTheSettingsDialogModally) {
  Start();
  // It starts at 0 so that the click on 1018 has a change to make, which is then seen in the
  // settings.
  detectorSettings.recordAvi = 0;
  InTheNextModal([this](QWidget& modal) {
    EXPECT_EQ(modal.windowTitle(), "ADJUST MOTION DETECTOR");
    EXPECT_EQ(modal.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(Tick());  // the main window's clock goes on
    modal.findChild<QAbstractButton*>("1018")->click();
    // This button closes the dialog and keeps the change: recordAvi is 1 afterwards.
    modal.findChild<QAbstractButton*>("1053")->click();
  });
  Click(1042);
  EXPECT_EQ(detectorSettings.recordAvi, 1);
  // The second opening shows that the dialog fills its boxes from the stored settings.
  InTheNextModal([](QWidget& modal) {
    EXPECT_TRUE(modal.findChild<QAbstractButton*>("1018")->isChecked());
    Press(modal, Qt::Key_Escape);
  });
  Click(1042);
  EXPECT_EQ(modalsOpened, 2);
}

}  // namespace
