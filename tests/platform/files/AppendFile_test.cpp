// Lines appended before the program is killed are all in the file.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/AppendFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

// The number makes each line distinct, so a lost, repeated or reordered line shows up as a
// mismatch at its place.
std::string Line(int number) { return "detection " + std::to_string(number) + "\n"; }

TEST(AppendFileTest, AppendsToAnExistingFileAndCreatesAMissingOne) {
  TemporaryWorkingDirectory directory;
  ASSERT_TRUE(files::AppendToFile("PROT.TXT", "a\n"));
  ASSERT_TRUE(files::AppendToFile("PROT.TXT", "b\n"));
  const Bytes content = ReadFileBytes("PROT.TXT");
  EXPECT_EQ(std::string(content.begin(), content.end()), "a\nb\n");
  EXPECT_FALSE(files::AppendToFile("no/such/folder/PROT.TXT", "a\n"));
  EXPECT_FALSE(files::AppendToFile(".", "a\n"));
}

TEST(AppendFileTest, LinesWrittenBeforeAKillAreAllThere) {
  TemporaryWorkingDirectory directory;
  std::mt19937 random(1222);
  std::uniform_int_distribution<int> pause(200, 3000);
  for (int kill = 0; kill < 50; ++kill) {
    ::unlink("PROT.TXT");
    int acknowledged[2];
    ASSERT_EQ(pipe(acknowledged), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(acknowledged[0]);
      // The number goes into the pipe after the append has returned, so the parent counts a line
      // as finished once AppendToFile has reported success.
      for (int number = 0;; ++number) {
        if (!files::AppendToFile("PROT.TXT", Line(number))) _exit(1);
        if (write(acknowledged[1], &number, sizeof number) != sizeof number) _exit(1);
      }
    }
    // With the parent's copy of the write end closed, the read loop below meets end of file once
    // the writer is dead; left open, it would block for ever.
    close(acknowledged[1]);
    usleep(static_cast<useconds_t>(pause(random)));
    ::kill(writer, SIGKILL);
    int last = -1, number = 0;
    while (read(acknowledged[0], &number, sizeof number) == sizeof number) last = number;
    close(acknowledged[0]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Bytes bytes = ReadFileBytes("PROT.TXT");
    std::istringstream content(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int expected = 0;
    while (std::getline(content, line) && expected <= last) {
      ASSERT_EQ(line + "\n", Line(expected)) << "kill " << kill;
      ++expected;
    }
    EXPECT_GT(expected, last) << "kill " << kill << ": a line the writer had finished is missing";
  }
}

}  // namespace
