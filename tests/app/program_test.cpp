// The real program as a user starts it: one copy per desktop, closed by a signal like its close box.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <fstream>
#include <functional>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "platform/ui/SingleInstance.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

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

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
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

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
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
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  // The settings were never loaded, so nothing was written over them.
  EXPECT_FALSE(std::ifstream(directory.File("QRVN.INI")).good());
}

}  // namespace
