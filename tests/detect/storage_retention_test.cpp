// The storage limits on a real folder: numbered files of several ages and sizes, other files
// beside them, a link and a folder named like numbered files, a file that cannot be deleted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "detect/StorageRetention.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;
constexpr std::uint64_t kMegabyte = 1024 * 1024;

// A file of `megabytes` (sparse, so that a test stays small on the disk) last written `daysAgo`.
void MakeFile(const std::string& name, double megabytes, double daysAgo) {
  { std::ofstream file(name, std::ios::binary); }
  fs::resize_file(name, static_cast<std::uintmax_t>(megabytes * kMegabyte));
  const timespec written{static_cast<std::time_t>(static_cast<double>(kNow) - daysAgo * kDay), 0};
  const timespec times[2] = {written, written};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

std::vector<std::string> Names(const std::vector<StorageDeletion>& deletions) {
  std::vector<std::string> names;
  for (const StorageDeletion& deletion : deletions) names.push_back(deletion.fileName);
  return names;
}

// What a user keeps beside the detector's files, and what only looks like them.
class StorageRetentionTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeFile("MOVE_1.AVI", 4, 9);
    MakeFile("MOVE_2.BMP", 1, 8);
    MakeFile("MOVE_3.AVI", 4, 6);
    MakeFile("MOVE_10.AVI", 4, 3);
    MakeFile("MOVE_11.BMP", 1, 1);
    // Not numbered by the detector, however old and large.
    MakeFile("MOVE_.AVI", 20, 30);
    MakeFile("MOVE_07.AVI", 20, 30);
    MakeFile("move_4.avi", 20, 30);
    MakeFile("MOVE_5.AVI.bak", 20, 30);
    MakeFile("MOVE_6.BMP.AVI", 20, 30);
    MakeFile("NOTES.TXT", 20, 30);
    fs::create_directory("MOVE_8.AVI");
    fs::create_directory("elsewhere");
    MakeFile("elsewhere/kept.avi", 20, 30);
    fs::remove("MOVE_9.AVI");
    fs::create_symlink("elsewhere/kept.avi", "MOVE_9.AVI");
  }

  static void ExpectOthersKept() {
    for (const char* name : {"MOVE_.AVI", "MOVE_07.AVI", "move_4.avi", "MOVE_5.AVI.bak", "MOVE_6.BMP.AVI", "NOTES.TXT",
                             "MOVE_8.AVI", "MOVE_9.AVI", "elsewhere/kept.avi"}) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
    }
  }

  TemporaryWorkingDirectory folder_;
  const std::vector<std::string> bases_{"MOVE_.AVI", "MOVE_.BMP"};
};

TEST(NumberedNameTest, OnlyTheBaseNameWithANumberMatches) {
  struct Case {
    const char* name;
    const char* base;
    bool numbered;
  };
  for (const Case& c : {Case{"MOVE_7.AVI", "MOVE_.AVI", true}, Case{"MOVE_12.BMP", "pictures/MOVE_.BMP", true},
                        Case{"MOVE_4294967295.AVI", "MOVE_.AVI", true}, Case{"MOVE7", "MOVE", true},
                        Case{".alarm3", ".alarm", true}, Case{"MOVE_.AVI", "MOVE_.AVI", false},
                        Case{"MOVE_0.AVI", "MOVE_.AVI", false}, Case{"MOVE_07.AVI", "MOVE_.AVI", false},
                        Case{"MOVE_4294967296.AVI", "MOVE_.AVI", false}, Case{"MOVE_-1.AVI", "MOVE_.AVI", false},
                        Case{"MOVE_1x.AVI", "MOVE_.AVI", false}, Case{"move_7.avi", "MOVE_.AVI", false},
                        Case{"MOVE_7.AVI.bak", "MOVE_.AVI", false}, Case{"XMOVE_7.AVI", "MOVE_.AVI", false},
                        Case{"MOVE_7.BMP", "MOVE_.AVI", false}, Case{"MOVE7.AVI", "MOVE", false}}) {
    EXPECT_EQ(IsNumberedName(c.name, c.base), c.numbered) << c.name << " of " << c.base;
  }
}

TEST_F(StorageRetentionTest, NoLimitDeletesNothing) {
  EXPECT_TRUE(EnforceStorageLimits(bases_, {}, {}, kNow).empty());
  EXPECT_TRUE(fs::exists("MOVE_1.AVI"));
}

// 14 MB of numbered files against limits of 14, 10 and 1 MB: the oldest go first, of both kinds.
TEST_F(StorageRetentionTest, SizeLimitDeletesTheOldestUntilItHolds) {
  struct Case {
    int megabytes;
    std::vector<std::string> deleted;
  };
  for (const Case& c : {Case{14, {}}, Case{10, {"MOVE_1.AVI"}},
                        Case{1, {"MOVE_1.AVI", "MOVE_2.BMP", "MOVE_3.AVI", "MOVE_10.AVI"}}}) {
    SCOPED_TRACE(c.megabytes);
    SetUp();
    const std::vector<StorageDeletion> deletions = EnforceStorageLimits(bases_, {c.megabytes, 0}, {}, kNow);
    EXPECT_EQ(Names(deletions), c.deleted);
    for (const StorageDeletion& deletion : deletions) {
      EXPECT_FALSE(fs::exists(deletion.fileName));
      EXPECT_EQ(deletion.why, "beyond " + std::to_string(c.megabytes) + " MB");
    }
    EXPECT_TRUE(fs::exists("MOVE_11.BMP"));
    ExpectOthersKept();
  }
}

TEST_F(StorageRetentionTest, AgeLimitDeletesWhatIsOlder) {
  const std::vector<StorageDeletion> deletions = EnforceStorageLimits(bases_, {0, 7}, {}, kNow);
  EXPECT_EQ(Names(deletions), (std::vector<std::string>{"MOVE_1.AVI", "MOVE_2.BMP"}));
  ASSERT_FALSE(deletions.empty());
  EXPECT_EQ(deletions[0].why, "older than 7 days");
  EXPECT_TRUE(fs::exists("MOVE_3.AVI"));
  ExpectOthersKept();
  // Both limits: the age first, then the size of what is left.
  const std::vector<StorageDeletion> both = EnforceStorageLimits(bases_, {4, 5}, {}, kNow);
  EXPECT_EQ(Names(both), (std::vector<std::string>{"MOVE_3.AVI", "MOVE_10.AVI"}));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].why, "older than 5 days");
  EXPECT_EQ(both[1].why, "beyond 4 MB");
}

// It counts, as it fills the same disk, but the others go in its place.
TEST_F(StorageRetentionTest, RunningRecordingIsNeverDeleted) {
  EXPECT_EQ(Names(EnforceStorageLimits(bases_, {5, 0}, {"MOVE_1.AVI"}, kNow)),
            (std::vector<std::string>{"MOVE_2.BMP", "MOVE_3.AVI", "MOVE_10.AVI"}));
  EXPECT_TRUE(fs::exists("MOVE_1.AVI"));
}

// Base names with a folder: the files are looked for, and deleted, there.
TEST_F(StorageRetentionTest, FolderOfTheBaseNameIsTheOneLimited) {
  fs::create_directory("cam");
  MakeFile("cam/DOOR3.AVI", 2, 5);
  MakeFile("cam/DOOR4.AVI", 2, 4);
  EXPECT_EQ(Names(EnforceStorageLimits({"cam/DOOR.AVI"}, {3, 0}, {"cam/DOOR4.AVI"}, kNow)),
            (std::vector<std::string>{"cam/DOOR3.AVI"}));
  EXPECT_TRUE(fs::exists("cam/DOOR4.AVI"));
  EXPECT_TRUE(fs::exists("MOVE_1.AVI")) << "another folder";
}

// An immutable file (chattr +i, as root) cannot be deleted even by root: it is told and kept,
// and the next oldest goes in its place.
TEST_F(StorageRetentionTest, FileThatCannotBeDeletedIsToldAndKept) {
  if (::geteuid() != 0 || std::system("chattr +i MOVE_1.AVI 2>/dev/null") != 0) {
    GTEST_SKIP() << "no immutable files here";
  }
  testing::internal::CaptureStderr();
  const std::vector<StorageDeletion> deletions = EnforceStorageLimits(bases_, {10, 0}, {}, kNow);
  const std::string told = testing::internal::GetCapturedStderr();
  std::system("chattr -i MOVE_1.AVI");
  EXPECT_EQ(Names(deletions), (std::vector<std::string>{"MOVE_2.BMP", "MOVE_3.AVI"}));
  EXPECT_TRUE(fs::exists("MOVE_1.AVI"));
  EXPECT_EQ(told, "quorvane: MOVE_1.AVI cannot be deleted; it is kept\n");
}

}  // namespace
