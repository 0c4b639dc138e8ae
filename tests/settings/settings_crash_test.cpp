// A program killed while it saves its settings leaves the old or the new file, never a damaged one.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"

namespace {

// Even numbers give the default settings, odd ones a frame rate of 33 and a 199-character name, so
// saving can produce just two different files.
void SetState(int number) {
  captureOptions = CaptureOptions{};
  detectorSettings = DetectorSettings{};
  if (number % 2 == 1) {
    captureOptions.frameRate = 33;
    CopyName(detectorSettings.protocolFileName, std::string(199, 'p'));
  }
}

Bytes SavedState(int number) {
  SetState(number);
  SaveSettingsFile();
  return ReadFileBytes("QRVN.INI");
}

TEST(SettingsCrashTest, KilledWhileSavingLeavesTheOldOrTheNewFile) {
  TemporaryWorkingDirectory directory;
  const Bytes first = SavedState(0);
  const Bytes second = SavedState(1);
  ASSERT_NE(first, second);
  // The fixed seed repeats the same pauses in each run, though where a kill lands in a save still
  // depends on scheduling.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> pause(0, 4000);
  for (int kill = 0; kill < 200; ++kill) {
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      // The child never leaves this loop, so it cannot return into the test framework; only the
      // signal ends it.
      for (int number = 0;; ++number) {
        SetState(number);
        SaveSettingsFile();
      }
    }
    usleep(static_cast<useconds_t>(pause(random)));
    ::kill(saver, SIGKILL);
    int status = 0;
    // Waiting for the child's end ensures that nothing is still writing when the file is read.
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Bytes left = ReadFileBytes("QRVN.INI");
    ASSERT_TRUE(left == first || left == second) << "kill " << kill << " left " << left.size() << " bytes";
  }
}

}  // namespace
