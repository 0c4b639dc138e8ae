// The real program as a user starts it: one copy per desktop, closed by a signal like its close box.
#include <gtest/gtest.h>

#include <QFont>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "area/AreaMask.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SingleInstance.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"
#include "support/AppFixture.h"
#include "fixtures/AviProbe.h"
#include "fixtures/FileBytes.h"
#include "fixtures/ProgramSignal.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"
#include "fixtures/WavFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Quorvane V1.1";

// A display of its own, so that main windows of other tests running at the same time are on
// another desktop. The offscreen platform does not use it, the single-instance test does.
const QString& TestDisplay() {
  static const QString display = QString("quorvane-test-%1").arg(getpid());
  return display;
}

QProcessEnvironment ProgramEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("QUORVANE_VIRTUAL_CAMERA", "still");
  environment.insert("DISPLAY", TestDisplay());
  return environment;
}

// Asks on the test's display whether a main window is there.
bool MainWindowShown() {
  const QByteArray previous = qgetenv("DISPLAY");
  qputenv("DISPLAY", TestDisplay().toUtf8());
  const bool shown = FindWindowA(nullptr, kTitle) != nullptr;
  qputenv("DISPLAY", previous);
  return shown;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(MainWindowShown()) << "another copy runs already"; }

  void Start(QProcess& program) {
    program.setProcessEnvironment(ProgramEnvironment());
    program.setWorkingDirectory(QString::fromStdString(directory.Path()));
    program.start(QUORVANE_BINARY, QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
  }

  TemporaryWorkingDirectory directory;
};

TEST_F(ProgramTest, SecondCopyEndsAtOnceAndSignalClosesTheFirstLikeItsCloseBox) {
  QProcess first;
  Start(first);
  ASSERT_TRUE(WaitFor(MainWindowShown, 20s));
  // The first tick has run once the mask exists.
  ASSERT_TRUE(WaitFor([&] { return ReadFileText(directory.File("MASK.BIN")).size() == 4 + 320 * 240; }, 20s));

  QProcess second;
  Start(second);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  SendSignal(first, SIGTERM);
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(ReadFileText(directory.File("QRVN.INI")).size(), 146u);
  EXPECT_FALSE(MainWindowShown());
}

TEST_F(ProgramTest, WithoutAnyDriverTheProgramEndsWithExitCodeOne) {
  QProcess program;
  QProcessEnvironment environment = ProgramEnvironment();
  environment.remove("QUORVANE_VIRTUAL_CAMERA");
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(QString::fromStdString(directory.Path()));
  program.start(QUORVANE_BINARY, QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
  // The warning waits for its OK; the signal answers it, as nobody is there to.
  ASSERT_TRUE(WaitFor(MainWindowShown, 20s));
  std::this_thread::sleep_for(500ms);
  SendSignal(program, SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  // Standard error says how to try the program without a camera.
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_NE(errors.find("QUORVANE_VIRTUAL_CAMERA=scene"), std::string::npos) << errors;
  EXPECT_NE(errors.find("with the virtual camera"), std::string::npos) << errors;
  // The settings were never loaded, so nothing was written over them.
  EXPECT_FALSE(std::ifstream(directory.File("QRVN.INI")).good());
}

// Closing the terminal closes the program as SIGTERM does; so does Ctrl+C.
class ClosingSignalTest : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(ClosingSignalTest, ClosesTheProgramLikeItsCloseBox) {
  QProcess program;
  Start(program);
  ASSERT_TRUE(WaitFor([&] { return ReadFileText(directory.File("MASK.BIN")).size() == 4 + 320 * 240; }, 20s));
  SendSignal(program, GetParam());
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(ReadFileText(directory.File("QRVN.INI")).size(), 146u);
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosingSignalTest, testing::Values(SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(ProgramTest, QuitSignalStillEndsTheProgramAtOnce) {
  QProcess program;
  program.setChildProcessModifier([] {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
  });
  Start(program);
  ASSERT_TRUE(WaitFor([&] { return ReadFileText(directory.File("MASK.BIN")).size() == 4 + 320 * 240; }, 20s));
  SendSignal(program, SIGQUIT);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(std::ifstream(directory.File("QRVN.INI")).good()) << "a quit signal writes no settings";
}

// An X server of the test's own, so that the real program can be clicked.
class XServer {
 public:
  // Xvfb takes a free display number itself and writes it out once it accepts connections.
  XServer() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(5000)) return;
    QByteArray number;
    const bool told = WaitFor(
        [&] {
          number += server_.readAllStandardOutput();
          return number.endsWith('\n') || server_.state() != QProcess::Running;
        },
        10s, [&] { server_.waitForReadyRead(100); });
    if (told && number.endsWith('\n')) display_ = ":" + QString::fromLatin1(number.trimmed());
  }
  ~XServer() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  const QString& Display() const { return display_; }
  // The X server dies, as when a session crashes.
  void Kill() {
    server_.kill();
    server_.waitForFinished(5000);
  }

  // Answers the message box with this caption by its default button, as a user's Enter does.
  bool AnswerMessageBox(const QString& caption) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", {"search", "--sync", "--name", QString("^%1$").arg(caption), "windowfocus", "%1", "key",
                           "Return"});
    // The box is gone after the key's press, so the tool's release fails on a missing window:
    // its exit code says nothing; that it found the box and ended does.
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit;
  }

  // Clicks the middle of a rectangle given in dialog units of the main window.
  bool Click(int x, int y, int width, int height) const {
    const ui::BaseUnits units = ui::DialogBaseUnits(ui::DialogFont("MS Sans Serif", 8));
    const QRect place = ui::DialogUnitsToPixels(units, x, y, width, height);
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", {"search", "--sync", "--name", QString("^%1$").arg(kTitle), "mousemove", "--window", "%1",
                           QString::number(place.center().x()), QString::number(place.center().y()), "click", "1"});
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
  }

 private:
  QProcess server_;
  QString display_;
};

std::uintmax_t SizeOf(const std::string& name) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(name, missing);
  return missing ? 0 : size;
}

// The real program on an X server of the test's own.
class ProgramOnAScreenTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_FALSE(server.Display().isEmpty()) << "no X server";
  }
  // Starts the program on the test's X server and waits for its first tick.
  void StartOnTheScreen(QProcess& program);
  void LaunchOn(QProcess& program, const QString& display);
  // The settings file and the mask of a run that detects at its every test in "OFTEN AS
  // POSSIBLE", with the alarm actions that `choose` sets.
  static void PrepareARunThatAlwaysDetects(const std::function<void(DetectorSettings&)>& choose);
  // A click before the first tick is undone by it, so START is clicked until `started` holds.
  bool ClickStartUntil(const std::function<bool()>& started) const;

  XServer server;
  QProcessEnvironment extraEnvironment;  // set before the start
};

void ProgramOnAScreenTest::StartOnTheScreen(QProcess& program) {
  LaunchOn(program, server.Display());
  ASSERT_TRUE(WaitFor([&] { return ReadFileText(directory.File("MASK.BIN")).size() == 4 + 320 * 240; }, 20s));
}

void ProgramOnAScreenTest::PrepareARunThatAlwaysDetects(const std::function<void(DetectorSettings&)>& choose) {
  testing_support::ResetProgramState();
  detectorSettings.oftenAsPossible = 1;
  detectorSettings.testEvery = 0;
  detectorSettings.areaChangePercent = -1;
  choose(detectorSettings);
  SaveSettingsFile();
  CreateAreaMaskOfSize(320, 240);
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
  SaveAreaMask();
  testing_support::ResetProgramState();
}

bool ProgramOnAScreenTest::ClickStartUntil(const std::function<bool()>& started) const {
  for (int click = 0; click < 10; ++click) {
    if (!server.Click(301, 50, 50, 15)) return false;
    if (WaitFor(started, 5s)) return true;
  }
  return false;
}

void ProgramOnAScreenTest::LaunchOn(QProcess& program, const QString& display) {
  QProcessEnvironment environment = ProgramEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", display);
  environment.insert("QUORVANE_AUDIO_SOURCE", "audiotestsrc is-live=true");
  environment.insert(extraEnvironment);
  // libxkbcommon-x11 hands strndup a name without a terminator, which strict string checks
  // take for an overflow; strndup itself stops at its count.
  if (environment.contains("ASAN_OPTIONS")) {
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
  }
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(QString::fromStdString(directory.Path()));
  program.start(QUORVANE_BINARY, QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
}

// Two sessions of one user, both started in one folder: the single-instance test is per
// display, so the folder's lock keeps the second copy out, and it says who is there.
TEST_F(ProgramOnAScreenTest, ASecondCopyOnAnotherDisplayInTheSameFolderIsToldAndEnds) {
  QProcess first;
  StartOnTheScreen(first);
  if (HasFatalFailure()) return;
  const XServer other;
  ASSERT_FALSE(other.Display().isEmpty()) << "no second X server";
  QProcess second;
  LaunchOn(second, other.Display());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(other.AnswerMessageBox("Problems occured")) << "no message on the second display";
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  const std::string errors = second.readAllStandardError().toStdString();
  EXPECT_NE(errors.find("quorvane: the folder " + directory.Path().string() + " is in use by another copy (process " +
                        std::to_string(first.processId()) + "); this one ends\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(first.state(), QProcess::Running);

  SendSignal(first, SIGTERM);
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_EQ(ReadFileText(directory.File("QRVN.INI")).size(), 146u);
}

TEST_F(ProgramOnAScreenTest, HangUpDuringARecordingFinishesItAndWritesTheSettings) {
  QProcess program;
  StartOnTheScreen(program);
  if (HasFatalFailure()) return;
  // The video window may cover the AVI RECORD group.
  ASSERT_TRUE(server.Click(175, 55, 100, 15)) << "HIDE VIDEOWINDOW";
  ASSERT_TRUE(server.Click(10, 55, 75, 14)) << "START AVI RECORD";
  const std::string recording = directory.File("TEST.AVI");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(recording) > 100000; }, 20s)) << "no recording";
  SendSignal(program, SIGHUP);
  ASSERT_TRUE(program.waitForFinished(20000));
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
  EXPECT_EQ(program.exitCode(), 0) << errors;
  EXPECT_EQ(ReadFileText(directory.File("QRVN.INI")).size(), 146u);
  EXPECT_GT(SizeOf(recording), 100000u);
}

// A program started at a detection is the user's: it runs on after Quorvane ends.
TEST_F(ProgramOnAScreenTest, StartedProgramOutlivesTheProgram) {
  std::ofstream(directory.File("sleeper")) << "#!/bin/sh\necho $$ >> started\nexec sleep 1000\n";
  std::filesystem::permissions(directory.File("sleeper"), std::filesystem::perms::owner_all);
  PrepareARunThatAlwaysDetects([](DetectorSettings& settings) {
    settings.executeProgram = 1;
    std::snprintf(settings.programFileName, sizeof settings.programFileName, "./sleeper");
  });

  QProcess program;
  StartOnTheScreen(program);
  if (HasFatalFailure()) return;
  const std::string started = directory.File("started");
  ASSERT_TRUE(ClickStartUntil([&] { return ReadFileText(started).find('\n') != std::string::npos; }))
      << "no program started";
  struct Sleeper {
    ~Sleeper() {
      if (pid > 0) ::kill(pid, SIGKILL);
    }
    pid_t pid;
  } sleeper{static_cast<pid_t>(std::stol(ReadFileText(started)))};
  SendSignal(program, SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  std::this_thread::sleep_for(200ms);  // nothing is to end it
  EXPECT_EQ(::kill(sleeper.pid, 0), 0) << "the started program ended with Quorvane";
}

// A run whose every test detects, with a 30 s alarm sound played to its end: QUIT or SIGTERM
// while it plays ends the program at once, as without the sound, and the settings are written.
class WaitedSoundOnAScreenTest : public ProgramOnAScreenTest, public testing::WithParamInterface<bool> {};

TEST_P(WaitedSoundOnAScreenTest, CloseRequestDuringTheSoundStopsItAndCloses) {
  const bool byQuit = GetParam();
  WriteFileBytes(directory.File("long.wav"), WavFile(Tone(440, 30)));
  PrepareARunThatAlwaysDetects([](DetectorSettings& settings) {
    settings.playSound = 1;
    settings.playInLoop = 0;
    std::snprintf(settings.soundFileName, sizeof settings.soundFileName, "long.wav");
  });
  const std::string played = directory.File("played.raw");
  extraEnvironment.insert("QUORVANE_AUDIO_SINK",
                          QString::fromStdString("filesink sync=true buffer-mode=unbuffered location=" + played));

  QProcess program;
  StartOnTheScreen(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickStartUntil([&] { return SizeOf(played) > 0; })) << "no alarm sound";
  std::filesystem::remove(directory.File("QRVN.INI"));  // read at the first tick, long past
  if (byQuit) ASSERT_TRUE(server.Click(5, 180, 50, 15)) << "QUIT";
  else SendSignal(program, SIGTERM);
  // Far less than the sound's 30 s.
  ASSERT_TRUE(program.waitForFinished(10000)) << "the sound held the program";
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
  EXPECT_EQ(program.exitCode(), 0) << errors;
  LoadSettingsFile();
  EXPECT_STREQ(detectorSettings.soundFileName, "long.wav") << "no settings written";
  testing_support::ResetProgramState();
  EXPECT_LT(SizeOf(played), Tone(440, 30).size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Requests, WaitedSoundOnAScreenTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Quit" : "Terminate"; });

// The X server dies during a recording, after a setting was changed: the toolkit ends the
// program, but first the settings are written and the recording is finished, as on SIGTERM.
TEST_F(ProgramOnAScreenTest, LostXServerWritesTheChangedSettingsAndFinishesTheRecording) {
  QProcess program;
  StartOnTheScreen(program);
  if (HasFatalFailure()) return;
  std::filesystem::remove(directory.File("QRVN.INI"));
  ASSERT_TRUE(server.Click(175, 55, 100, 15)) << "HIDE VIDEOWINDOW";
  ASSERT_TRUE(server.Click(89, 42, 73, 10)) << "AVI WITH AUDIO, on by default";
  ASSERT_TRUE(server.Click(10, 55, 75, 14)) << "START AVI RECORD";
  const std::string recording = directory.File("TEST.AVI");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(recording) > 100000; }, 20s)) << "no recording";
  server.Kill();
  ASSERT_TRUE(program.waitForFinished(20000));
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;

  ASSERT_TRUE(std::filesystem::exists(directory.File("QRVN.INI"))) << errors;
  testing_support::ResetProgramState();
  LoadSettingsFile();
  EXPECT_EQ(captureOptions.aviWithAudio, 0) << "the changed setting is lost";
  testing_support::ResetProgramState();
  const AviFile file = ProbeAvi(recording);
  EXPECT_TRUE(file.readable) << errors;
  EXPECT_EQ(file.Stream("audio"), nullptr);
  const AviDecoding decoding = DecodeAvi(recording);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  EXPECT_GT(decoding.videoFrames, 0);
}

}  // namespace
