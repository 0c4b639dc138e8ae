/*
 * Checks that one FolderLock at a time holds the working folder, within a process and between
 * processes. A lock is taken by constructing the object and given up by destroying it or by the
 * death of its process. Holder is empty for the one that got the lock and otherwise names the
 * folder and process in the way, so tests control ownership through object lifetimes.
 */
#include "platform/files/FolderLock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/files/FileOperations.h"

namespace {

class FolderLockTest : public testing::Test {
 protected:
  TemporaryWorkingDirectory folder_;
};

TEST_F(FolderLockTest, ASecondLockLearnsTheFolderAndTheProcessAndGetsItOnceTheFirstIsGone) {
  // The optional lets the test release the lock halfway through with reset.
  std::optional<files::FolderLock> first(std::in_place);
  EXPECT_FALSE(first->Holder());
  EXPECT_EQ(ReadFileText("QUORVANE.LCK"), std::to_string(::getpid()) + "\n");
  {
    // Made in the same process, so a lock shared by the whole process would wrongly let it
    // through.
    const files::FolderLock second;
    ASSERT_TRUE(second.Holder());
    EXPECT_EQ(second.Holder()->folder, files::GetWorkingDirectory());
    EXPECT_EQ(second.Holder()->processId, ::getpid());
  }
  first.reset();
  const files::FolderLock third;
  EXPECT_FALSE(third.Holder());
}

// The kernel drops the lock of a killed copy: its file, with its number in it, is taken over.
TEST_F(FolderLockTest, TheLockOfAKilledProcessIsTakenOver) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const files::FolderLock lock;
    const char held = lock.Holder() ? 'n' : 'y';
    // The byte is sent after the constructor has finished, so the parent does not try the folder
    // before the child has its answer.
    [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(held, 'y');
  {
    const files::FolderLock refused;
    ASSERT_TRUE(refused.Holder());
    EXPECT_EQ(refused.Holder()->processId, holder);
  }
  ::kill(holder, SIGKILL);
  // The kill takes effect at some later moment; waiting for the child makes sure it has ended
  // before the lock is tried again.
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);

  const files::FolderLock taken;
  EXPECT_FALSE(taken.Holder());
  EXPECT_EQ(ReadFileText("QUORVANE.LCK"), std::to_string(::getpid()) + "\n");
}

// A folder where no lock file can be made does not keep the program out; it is told.
TEST_F(FolderLockTest, AReadOnlyFolderRunsUnlockedWithOneLine) {
  SmallDisk disk(1 << 20);
  ASSERT_TRUE(disk.Ready());
  ASSERT_TRUE(disk.SetReadOnly(true));
  ASSERT_TRUE(files::SetWorkingDirectory(disk.Path().c_str()));
  testing::internal::CaptureStderr();
  const std::optional<files::FolderLock> lock(std::in_place);
  // The capture ends before any check can leave the test, so later messages reach the real stderr.
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(files::SetWorkingDirectory(folder_.Path().c_str()));
  EXPECT_FALSE(lock->Holder());
  // The reason depends on how the disk was made read-only: a mounted one gives the file system's
  // error, otherwise folder permissions refuse the file.
  const std::string why = disk.Mounted() ? "Read-only file system" : "Permission denied";
  EXPECT_EQ(told, "quorvane: the working folder cannot be locked (" + why + "): another copy may use it too\n");
}

}  // namespace
