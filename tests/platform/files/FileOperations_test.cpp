/*
 * Checks the path-based file helpers against a real folder that is created afresh for each test.
 * Relative names resolve there, and the state left behind is examined through the byte helpers or
 * std::filesystem as well as through the return values.
 */
#include "platform/files/FileOperations.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

class FileOperationsTest : public testing::Test {
 protected:
  // Protected rather than private because the working directory test asks it for its path.
  TemporaryWorkingDirectory folder_;
};

TEST_F(FileOperationsTest, ExistsForFilesAndFolders) {
  EXPECT_FALSE(files::Exists("a.bin"));
  WriteFileBytes("a.bin", {});
  EXPECT_TRUE(files::Exists("a.bin"));
  ASSERT_EQ(::mkdir("folder", 0777), 0);
  EXPECT_TRUE(files::Exists("folder"));
}

TEST_F(FileOperationsTest, AReadOnlyFileIsNotWritable) {
  EXPECT_FALSE(files::IsWritable("a.bin"));
  WriteFileBytes("a.bin", {});
  EXPECT_TRUE(files::IsWritable("a.bin"));
  ASSERT_EQ(::chmod("a.bin", 0444), 0);
  EXPECT_FALSE(files::IsWritable("a.bin"));
}

TEST_F(FileOperationsTest, DeleteRemovesAFileAndFailsWithoutOne) {
  WriteFileBytes("a.bin", {1});
  EXPECT_TRUE(files::Delete("a.bin"));
  EXPECT_FALSE(files::Exists("a.bin"));
  EXPECT_FALSE(files::Delete("a.bin"));
}

TEST_F(FileOperationsTest, RenameNeverReplacesAnExistingFile) {
  WriteFileBytes("a.bin", {1});
  WriteFileBytes("b.bin", {2});
  // A plain POSIX rename would replace b.bin without an error, so both contents are compared to
  // show that the refusal changed nothing.
  EXPECT_FALSE(files::Rename("a.bin", "b.bin"));
  EXPECT_EQ(ReadFileBytes("a.bin"), Bytes{1});
  EXPECT_EQ(ReadFileBytes("b.bin"), Bytes{2});

  EXPECT_TRUE(files::Rename("a.bin", "c.bin"));
  EXPECT_FALSE(files::Exists("a.bin"));
  EXPECT_EQ(ReadFileBytes("c.bin"), Bytes{1});
  EXPECT_FALSE(files::Rename("a.bin", "d.bin"));
}

TEST_F(FileOperationsTest, NewFileIsMadeOnlyUnderANameThatNothingHas) {
  namespace fs = std::filesystem;
  WriteFileBytes("file", {7});
  fs::create_directory("folder");
  // The link's target does not exist. A creation that followed the link would make "nowhere" and
  // report success, so the link itself has to count as taking the name.
  fs::create_symlink("nowhere", "dangling");
  fs::create_symlink("file", "link");
  const struct {
    const char* name;
    files::NewFile result;
  } cases[] = {
      {"new", files::NewFile::kCreated},      {"file", files::NewFile::kNameTaken},
      {"folder", files::NewFile::kNameTaken}, {"dangling", files::NewFile::kNameTaken},
      {"link", files::NewFile::kNameTaken},   {"missing/new", files::NewFile::kFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(files::CreateNewFile(c.name), c.result) << c.name;
  // symlink_status looks at the name itself without following a link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("new")));
  EXPECT_EQ(fs::file_size("new"), 0u);
  EXPECT_EQ(ReadFileBytes("file"), Bytes{7});
  EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere")));
  EXPECT_TRUE(fs::is_symlink("dangling"));
}

TEST_F(FileOperationsTest, WorkingDirectoryIsReadAndSet) {
  const std::string start = files::GetWorkingDirectory();
  // The temporary path may lead through symbolic links, while the reported directory is resolved,
  // so the expected side is made canonical first.
  EXPECT_EQ(std::filesystem::path(start), std::filesystem::canonical(folder_.Path()));

  ASSERT_EQ(::mkdir("inner", 0777), 0);
  ASSERT_TRUE(files::SetWorkingDirectory("inner"));
  EXPECT_EQ(std::filesystem::path(files::GetWorkingDirectory()), std::filesystem::path(start) / "inner");

  // A failed change must leave the process where it was, in "inner".
  EXPECT_FALSE(files::SetWorkingDirectory("missing"));
  EXPECT_EQ(std::filesystem::path(files::GetWorkingDirectory()), std::filesystem::path(start) / "inner");
  EXPECT_TRUE(files::SetWorkingDirectory(start.c_str()));
}

}  // namespace
