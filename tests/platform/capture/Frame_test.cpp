#include "platform/capture/Frame.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

using capture::Frame;
using capture::FramePixels;
using capture::SaveFrameAsBmp;

// The colour of each pixel, from its place alone, so that the expected file is built without
// looking at the frame.
std::uint8_t Blue(int x, int) { return static_cast<std::uint8_t>(10 * x + 1); }
std::uint8_t Green(int, int y) { return static_cast<std::uint8_t>(20 * y + 2); }
std::uint8_t Red(int x, int y) { return static_cast<std::uint8_t>(x + y + 100); }

// The bytes past each pixel's colour and between the last pixel and the stride are 0xEE,
// which must never reach the file.
Frame PatternFrame(int width, int height, int stride, int bytesPerPixel) {
  Bytes bytes(static_cast<std::size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(y) * stride + bytesPerPixel * x;
      pixel[0] = Blue(x, y);
      pixel[1] = Green(x, y);
      pixel[2] = Red(x, y);
    }
  }
  Frame frame{width, height, stride, FramePixels(std::move(bytes))};
  frame.bytesPerPixel = bytesPerPixel;
  return frame;
}

void AppendU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void AppendU32(Bytes& out, std::uint32_t value) {
  AppendU16(out, value & 0xFFFF);
  AppendU16(out, value >> 16);
}

// The file as it has always been written: BITMAPFILEHEADER, BITMAPINFOHEADER of a 24-bit
// BI_RGB picture, then the rows bottom-up, each padded with zeros to a multiple of 4 bytes.
Bytes ExpectedBmp(int width, int height) {
  const std::uint32_t rowSize = (3 * width + 3) / 4 * 4;
  const std::uint32_t imageSize = rowSize * height;
  Bytes file = {'B', 'M'};
  AppendU32(file, 54 + imageSize);  // bfSize
  AppendU32(file, 0);               // bfReserved1, bfReserved2
  AppendU32(file, 54);              // bfOffBits
  AppendU32(file, 40);              // biSize
  AppendU32(file, width);
  AppendU32(file, height);          // positive: bottom-up
  AppendU16(file, 1);               // biPlanes
  AppendU16(file, 24);              // biBitCount
  AppendU32(file, 0);               // BI_RGB
  AppendU32(file, imageSize);       // biSizeImage
  for (int i = 0; i < 4; ++i) AppendU32(file, 0);  // resolutions, colours used and important
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) file.insert(file.end(), {Blue(x, y), Green(x, y), Red(x, y)});
    file.resize(file.size() + rowSize - 3 * width, 0);
  }
  return file;
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class SaveFrameAsBmpTest : public testing::Test {
 protected:
  TemporaryWorkingDirectory folder_;
};

struct Shape {
  int width;
  int height;
  int extraStride;  // bytes past bytesPerPixel * width in each row
};

// Widths 1 to 4 give every row padding (1, 2, 3 and 0 bytes); widths 5 to 11 leave the
// four-byte pixels' shuffles, four pixels each, every number of pixels for the rule. The bytes
// kept in memory are the file's.
TEST_F(SaveFrameAsBmpTest, WritesTheSameBytesForThreeAndFourBytesPerPixel) {
  for (const int bytesPerPixel : {3, 4}) {
    for (const Shape& shape : {Shape{1, 1, 0}, Shape{2, 3, 2}, Shape{3, 2, 0}, Shape{4, 2, 0}, Shape{5, 4, 1},
                               Shape{6, 2, 0}, Shape{7, 3, 11}, Shape{8, 1, 0}, Shape{9, 2, 4}, Shape{10, 2, 0},
                               Shape{11, 1, 0}, Shape{5, 130, 3}, Shape{1366, 70, 0}, Shape{1921, 65, 64}}) {
      SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", " << bytesPerPixel
                                      << " bytes per pixel, stride +" << shape.extraStride);
      const Frame frame =
          PatternFrame(shape.width, shape.height, bytesPerPixel * shape.width + shape.extraStride, bytesPerPixel);
      const std::shared_ptr<const capture::SavedFrameFile> saved = SaveFrameAsBmp(frame, "frame.bmp");
      ASSERT_TRUE(saved);
      const Bytes expected = ExpectedBmp(shape.width, shape.height);
      EXPECT_TRUE(ReadFileBytes("frame.bmp") == expected);
      EXPECT_TRUE(Bytes(saved->Bytes().begin(), saved->Bytes().end()) == expected);
    }
  }
}

TEST_F(SaveFrameAsBmpTest, AFrameWithoutPaddingAfterItsLastRowIsWhole) {
  Frame frame = PatternFrame(3, 2, 16, 4);
  frame.pixels = FramePixels(Bytes(frame.pixels.data(), frame.pixels.data() + 16 + 12));
  ASSERT_TRUE(SaveFrameAsBmp(frame, "frame.bmp"));
  EXPECT_TRUE(ReadFileBytes("frame.bmp") == ExpectedBmp(3, 2));
}

TEST_F(SaveFrameAsBmpTest, ReplacesAnExistingFileAndLeavesNothingElse) {
  WriteFileBytes("frame.bmp", Bytes(5000, 0x55));
  ASSERT_TRUE(SaveFrameAsBmp(PatternFrame(2, 2, 8, 4), "frame.bmp"));
  EXPECT_TRUE(ReadFileBytes("frame.bmp") == ExpectedBmp(2, 2));
  EXPECT_EQ(EntriesIn(folder_.Path()), 1u);
}

TEST_F(SaveFrameAsBmpTest, FailureLeavesNoFile) {
  const Frame good = PatternFrame(3, 2, 9, 3);
  EXPECT_FALSE(SaveFrameAsBmp(good, "missing/frame.bmp"));
  EXPECT_FALSE(std::filesystem::exists("missing/frame.bmp"));
  EXPECT_EQ(EntriesIn(folder_.Path()), 0u);

  // The rename fails when the name is a folder: the temporary file must go again.
  std::filesystem::create_directory("taken.bmp");
  std::filesystem::create_directory("taken.bmp/inside");
  EXPECT_FALSE(SaveFrameAsBmp(good, "taken.bmp"));
  EXPECT_TRUE(std::filesystem::is_directory("taken.bmp"));
  EXPECT_EQ(EntriesIn(folder_.Path()), 1u);

  EXPECT_FALSE(SaveFrameAsBmp(good, ""));
}

// A write that stops half way, as on a full disk: the file size limit makes it fail for real.
TEST_F(SaveFrameAsBmpTest, AWriteThatFailsHalfWayLeavesNoFileAndTheOldOneStands) {
  WriteFileBytes("frame.bmp", Bytes(100, 0x55));
  const Frame large = PatternFrame(640, 480, 4 * 640, 4);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto ignoredSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = 0;
  const bool saved = SaveFrameAsBmp(large, "frame.bmp", &error) != nullptr;
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, ignoredSignal);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(ReadFileBytes("frame.bmp"), Bytes(100, 0x55));
  EXPECT_EQ(EntriesIn(folder_.Path()), 1u);
}

TEST_F(SaveFrameAsBmpTest, RefusesFramesThatAreNotWhole) {
  constexpr int kTooLarge = capture::kLargestFrameSide + 1;
  struct Case {
    const char* what;
    Frame frame;
  };
  Case cases[] = {
      {"pixels one byte short", PatternFrame(4, 4, 12, 3)},
      {"stride narrower than a row", PatternFrame(4, 4, 16, 4)},
      {"no pixels", Frame{4, 4, 12, FramePixels()}},
      {"empty", Frame{0, 0, 0, FramePixels()}},
      {"negative height", PatternFrame(2, 2, 6, 3)},
      {"negative stride", PatternFrame(2, 2, 6, 3)},
      {"two bytes per pixel", PatternFrame(4, 2, 12, 3)},
      // Whole but for their size.
      {"wider than the largest frame", PatternFrame(kTooLarge, 1, 4 * kTooLarge, 4)},
      {"taller than the largest frame", PatternFrame(1, kTooLarge, 4, 4)},
  };
  cases[0].frame.pixels = FramePixels(Bytes(cases[0].frame.pixels.data(), cases[0].frame.pixels.data() + 12 * 4 - 1));
  cases[1].frame.stride = 15;
  cases[4].frame.height = -2;
  cases[5].frame.stride = -6;
  cases[6].frame.bytesPerPixel = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.frame.IsWhole());
    EXPECT_FALSE(SaveFrameAsBmp(c.frame, "frame.bmp"));
    EXPECT_FALSE(std::filesystem::exists("frame.bmp"));
  }
  EXPECT_EQ(EntriesIn(folder_.Path()), 0u);
}

TEST(FramePixelsTest, CopiesShareTheBytesAndKeepThemAlive) {
  FramePixels copy;
  const std::uint8_t* where = nullptr;
  {
    const FramePixels original(Bytes{1, 2, 3, 4, 5});
    where = original.data();
    copy = original;
  }
  ASSERT_EQ(copy.size(), 5u);
  EXPECT_EQ(copy.data(), where);
  EXPECT_EQ(Bytes(copy.data(), copy.data() + copy.size()), (Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
