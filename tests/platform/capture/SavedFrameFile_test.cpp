// A saved frame file and whether its name still leads to it: only the file as written, under
// any name, counts; a copy, a changed file or a missing one does not.
#include "platform/capture/SavedFrameFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/capture/Frame.h"

namespace {

capture::Frame GreyFrame(int width, int height, std::uint8_t level) {
  capture::Frame frame{width, height, 3 * width,
                       capture::FramePixels(std::vector<std::uint8_t>(static_cast<std::size_t>(3 * width) * height, level))};
  return frame;
}

class SavedFrameFileTest : public testing::Test {
 protected:
  TemporaryWorkingDirectory folder_;
};

TEST_F(SavedFrameFileTest, ANameLeadsToItOnlyWhileItIsTheSameUnchangedFile) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* name;  // looked up afterwards
    bool still;
  };
  const std::vector<Case> cases = {
      {"as written", [] {}, "A.BMP", true},
      {"renamed, under its new name", [] { std::filesystem::rename("A.BMP", "B.BMP"); }, "B.BMP", true},
      {"renamed, under its old name", [] { std::filesystem::rename("A.BMP", "B.BMP"); }, "A.BMP", false},
      {"deleted", [] { std::filesystem::remove("A.BMP"); }, "A.BMP", false},
      {"replaced by a copy of the same bytes",
       [] {
         std::filesystem::copy_file("A.BMP", "copy");
         std::filesystem::rename("copy", "A.BMP");
       },
       "A.BMP", false},
      {"grown in place", [] { std::ofstream("A.BMP", std::ios::app | std::ios::binary) << 'x'; }, "A.BMP", false},
      // Rewritten in place to the same size: only the modification time tells. It is set apart
      // here, as a later write sets it on a file system with fine timestamps.
      {"rewritten in place",
       [] {
         WriteFileBytes("A.BMP", ReadFileBytes("A.BMP"));
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, "A.BMP", times, 0), 0);
       },
       "A.BMP", false},
      {"another file's name", [] { WriteFileBytes("C.BMP", ReadFileBytes("A.BMP")); }, "C.BMP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("B.BMP");
    std::filesystem::remove("C.BMP");
    const std::shared_ptr<const capture::SavedFrameFile> saved = capture::SaveFrameAsBmp(GreyFrame(4, 2, 9), "A.BMP");
    ASSERT_TRUE(saved);
    c.change();
    EXPECT_EQ(saved->IsStillAt(c.name), c.still);
  }
}

}  // namespace
