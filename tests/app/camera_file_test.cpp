// The real program started on a camera file that is no regular file: it must not hang in open(),
// but end its start-up with the usual message.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/ProgramSignal.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

using namespace std::chrono_literals;

TEST(CameraFileTest, AFifoAsTheCameraFileEndsStartUpWithTheMessageAtOnce) {
  TemporaryWorkingDirectory directory;
  const std::string fifo = directory.File("camera.avi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("QUORVANE_VIRTUAL_CAMERA", QString::fromStdString("file:" + fifo));
  // No real camera may stand in for the refused one.
  environment.insert("GST_PLUGIN_FEATURE_RANK", "v4l2deviceprovider:NONE,pipewiredeviceprovider:NONE,"
                                                "libcameraprovider:NONE");
  environment.insert("DISPLAY", QString("quorvane-camera-file-%1").arg(getpid()));
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(QString::fromStdString(directory.Path()));
  const auto start = std::chrono::steady_clock::now();
  program.start(QUORVANE_BINARY, QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));

  // The camera's refusal comes first, on standard error; the message box follows it.
  QByteArray errors;
  while (!errors.contains("is not a regular file") && std::chrono::steady_clock::now() - start < 2s) {
    program.waitForReadyRead(50);
    errors += program.readAllStandardError();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << errors.toStdString();
  EXPECT_TRUE(errors.contains("quorvane: camera file " + QByteArray::fromStdString(fifo) + " is not a regular file"))
      << errors.toStdString();

  // The open message box is answered by the signal, as nobody is there to; exit code 1 says that
  // start-up ended with it, since no driver was found.
  SendSignal(program, SIGTERM);
  ASSERT_TRUE(program.waitForFinished(5000)) << "the program hangs";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
