/*
 * Checks that a file is replaced by way of a temporary one: Open makes the temporary, writes reach
 * it through File(), and Commit puts it in the target's place. The tests compare the target's
 * bytes before and after, and count folder entries to see whether a temporary exists. The fixture
 * enters a fresh folder before the test body runs, so the plain relative names resolve there.
 * Refused opens, failed commits and permissions are covered as well.
 */
#include "platform/files/ReplacingFile.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

class ReplacingFileTest : public testing::Test {
 protected:
  // Everything in the folder besides the target shows a temporary left behind.
  static std::size_t FilesIn(const std::filesystem::path& folder) {
    // Counts one level deep: a subfolder is one entry whatever it holds, which the tests with a
    // folder in the working directory rely on.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }
  static mode_t ModeOf(const char* name) {
    // Zeroed first, so a failed stat gives mode 0, which matches none of the expected modes.
    struct stat status {};
    ::stat(name, &status);
    return status.st_mode & 07777;
  }

  TemporaryWorkingDirectory folder_;
};

TEST_F(ReplacingFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  WriteFileBytes("target.bin", Bytes(50, 0x11));
  ReplacingFile file("target.bin");
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.File().Write("new", 3));
  EXPECT_EQ(ReadFileBytes("target.bin"), Bytes(50, 0x11)) << "untouched until the commit";
  // The target and the open temporary make 2; after the commit the count is back to 1.
  EXPECT_EQ(FilesIn("."), 2u);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileBytes("target.bin"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(FilesIn("."), 1u);
}

TEST_F(ReplacingFileTest, CreatesAMissingTarget) {
  ReplacingFile file("target.bin");
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.File().Write("a", 1));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileBytes("target.bin"), Bytes{'a'});
}

TEST_F(ReplacingFileTest, WithoutCommitTheOldFileStaysAndTheTemporaryGoes) {
  WriteFileBytes("target.bin", {1, 2, 3});
  {
    // The inner block ends the object's life without a commit, so its destructor has run before
    // the checks below.
    ReplacingFile file("target.bin");
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.File().Write("half", 4));
  }
  EXPECT_EQ(ReadFileBytes("target.bin"), (Bytes{1, 2, 3}));
  EXPECT_EQ(FilesIn("."), 1u);
}

TEST_F(ReplacingFileTest, AFailedCommitLeavesTheTargetAndRemovesTheTemporary) {
  // A non-empty folder in the target's place cannot be replaced by a file.
  ASSERT_EQ(::mkdir("target.bin", 0777), 0);
  WriteFileBytes("target.bin/inside", {9});
  ReplacingFile file("target.bin");
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.File().Write("x", 1));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(ReadFileBytes("target.bin/inside"), Bytes{9});
  EXPECT_EQ(FilesIn("."), 1u);
}

TEST_F(ReplacingFileTest, AReadOnlyTargetIsNotReplaced) {
  WriteFileBytes("target.bin", {7});
  ASSERT_EQ(::chmod("target.bin", 0444), 0);
  ReplacingFile file("target.bin");
  EXPECT_FALSE(file.Open());
  // A commit after a refused open must fail too and leave the old byte in place.
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(ReadFileBytes("target.bin"), Bytes{7});
  EXPECT_EQ(FilesIn("."), 1u);
}

TEST_F(ReplacingFileTest, TheTemporaryIsMadeInTheTargetsFolder) {
  ASSERT_EQ(::mkdir("inner", 0777), 0);
  ReplacingFile file("inner/target.bin");
  ASSERT_TRUE(file.Open());
  EXPECT_EQ(FilesIn("inner"), 1u);
  EXPECT_EQ(FilesIn("."), 1u);
  // Nothing was written, yet the commit still has to produce a regular file.
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_regular_file("inner/target.bin"));
}

TEST_F(ReplacingFileTest, PermissionsAreThoseOfTheTargetOrOfANewFile) {
  WriteFileBytes("old.bin", {1});
  ASSERT_EQ(::chmod("old.bin", 0640), 0);
  ReplacingFile old("old.bin");
  ASSERT_TRUE(old.Open());
  ASSERT_TRUE(old.Commit());
  EXPECT_EQ(ModeOf("old.bin"), 0640u);

  // The mask belongs to the whole process, so it is put back before an assertion can leave the
  // test early. The usual 0666 with the bits of 027 cleared is the 0640 expected below.
  const mode_t previous = ::umask(027);
  ReplacingFile fresh("fresh.bin");
  const bool opened = fresh.Open();
  ::umask(previous);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(fresh.Commit());
  EXPECT_EQ(ModeOf("fresh.bin"), 0640u);
}

}  // namespace
