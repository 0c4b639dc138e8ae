/*
 * Checks CFile against real files in a temporary folder: open modes, sequential and positioned
 * reads, and the results of calls that cannot succeed. Content is prepared or verified through the
 * byte helpers, independently of CFile. Where a test reads back what CFile wrote, the object is
 * closed or destroyed first.
 */
#include "platform/files/File.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

class FileTest : public testing::Test {
  TemporaryWorkingDirectory folder_;
};

TEST_F(FileTest, CreateWritesAndReadGivesItBack) {
  CFile file;
  ASSERT_TRUE(file.Open("a.bin", CFile::modeCreate | CFile::modeWrite));
  EXPECT_TRUE(file.Write("hello", 5));
  EXPECT_EQ(file.GetLength(), 5u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.Open("a.bin", CFile::modeRead));
  // The zeroed buffer supplies the terminator that the string comparison needs.
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 3), 3u);
  EXPECT_EQ(file.GetPosition(), 3u);
  // Three of the five bytes are gone, so a request for 10 returns the remaining 2.
  EXPECT_EQ(file.Read(buffer + 3, 10), 2u) << "fewer bytes at the end of the file";
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(file.Read(buffer, 1), 0u);
}

TEST_F(FileTest, ReadAtReadsFromTheOffsetAndLeavesThePositionWhereItWas) {
  WriteFileText("a.bin", "0123456789");
  CFile file;
  ASSERT_TRUE(file.Open("a.bin", CFile::modeRead));
  char first[3] = {};
  ASSERT_EQ(file.Read(first, 2), 2u);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(6, buffer, 3), 3u);
  EXPECT_STREQ(buffer, "678");
  EXPECT_EQ(file.GetPosition(), 2u);
  EXPECT_EQ(file.Read(buffer, 2), 2u) << "the sequential read goes on where it was";
  EXPECT_EQ(std::string(buffer, 2), "23");
  EXPECT_EQ(file.ReadAt(8, buffer, 5), 2u) << "fewer bytes at the end of the file";
  EXPECT_EQ(file.ReadAt(10, buffer, 1), 0u);
  // Cut to 32 bits, this offset would be 0 and the read would return a byte; the full 64 bits
  // place it far beyond the end.
  EXPECT_EQ(file.ReadAt(std::uint64_t{1} << 40, buffer, 1), 0u);
  file.Close();
  EXPECT_EQ(file.ReadAt(0, buffer, 1), 0u);
}

TEST_F(FileTest, CreateTruncatesAnExistingFile) {
  WriteFileBytes("a.bin", Bytes(100, 0x55));
  CFile file;
  // Opening alone empties the file: its length is 0 before anything is written.
  ASSERT_TRUE(file.Open("a.bin", CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_TRUE(file.Write("x", 1));
  file.Close();
  EXPECT_EQ(ReadFileBytes("a.bin"), Bytes{'x'});
}

TEST_F(FileTest, WriteWithoutCreateKeepsTheRestOfTheFile) {
  WriteFileBytes("a.bin", {'a', 'b', 'c'});
  {
    CFile file;
    ASSERT_TRUE(file.Open("a.bin", CFile::modeWrite));
    EXPECT_TRUE(file.Write("X", 1));
  }
  EXPECT_EQ(ReadFileBytes("a.bin"), (Bytes{'X', 'b', 'c'}));
}

TEST_F(FileTest, OpenFailsForWhatIsNotARegularFile) {
  CFile file;
  EXPECT_FALSE(file.Open("missing.bin", CFile::modeRead));
  EXPECT_FALSE(file.Open("missing/a.bin", CFile::modeCreate | CFile::modeWrite));
  ASSERT_EQ(::mkdir("folder", 0777), 0);
  EXPECT_FALSE(file.Open("folder", CFile::modeRead));
  // A FIFO without a writer would block an ordinary open for ever.
  ASSERT_EQ(::mkfifo("pipe", 0666), 0);
  EXPECT_FALSE(file.Open("pipe", CFile::modeRead));
  // Opening for writing is refused as well, though the name exists and modeCreate is given.
  EXPECT_FALSE(file.Open("pipe", CFile::modeCreate | CFile::modeWrite));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, AClosedFileReadsAndWritesNothing) {
  CFile file;
  char byte = 0;
  // Reads and lengths report 0 on a closed file, so a caller cannot tell it from an empty one
  // without IsOpen.
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_FALSE(file.Sync());
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST_F(FileTest, WritingToAFileOpenedForReadingFails) {
  WriteFileBytes("a.bin", {'a'});
  CFile file;
  ASSERT_TRUE(file.Open("a.bin", CFile::modeRead));
  // The open itself succeeded; the mode is enforced at the write, and the content is compared
  // afterwards to show it is untouched.
  EXPECT_FALSE(file.Write("b", 1));
  file.Close();
  EXPECT_EQ(ReadFileBytes("a.bin"), Bytes{'a'});
}

}  // namespace
