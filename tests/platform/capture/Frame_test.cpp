#include "platform/capture/Frame.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

using capture::Frame;
using capture::SaveFrameAsBmp;

std::uint32_t U32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Every pixel gets its own colour; the bytes between 3 * width and the stride are 0xEE, which
// must never reach the file.
Frame PatternFrame(int width, int height, int stride) {
  Frame frame{width, height, stride, Bytes(static_cast<std::size_t>(stride) * height, 0xEE)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = frame.Row(y) + 3 * x;
      pixel[0] = static_cast<std::uint8_t>(10 * x + 1);   // B
      pixel[1] = static_cast<std::uint8_t>(20 * y + 2);   // G
      pixel[2] = static_cast<std::uint8_t>(x + y + 100);  // R
    }
  }
  return frame;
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
  int stride;
  std::uint32_t rowSize;  // 3 * width rounded up to 4
};

TEST_F(SaveFrameAsBmpTest, WritesHeadersAndBottomUpPaddedRows) {
  for (const Shape& shape : {Shape{1, 1, 3, 4}, Shape{2, 3, 8, 8}, Shape{3, 2, 12, 12}, Shape{4, 2, 12, 12},
                             Shape{5, 4, 15, 16}, Shape{7, 3, 32, 24}}) {
    SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", stride " << shape.stride);
    const Frame frame = PatternFrame(shape.width, shape.height, shape.stride);
    ASSERT_TRUE(SaveFrameAsBmp(frame, "frame.bmp"));
    const Bytes file = ReadFileBytes("frame.bmp");
    const std::uint32_t imageSize = shape.rowSize * shape.height;
    ASSERT_EQ(file.size(), 54 + imageSize);

    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), 54 + imageSize);  // bfSize
    EXPECT_EQ(U32(file, 6), 0u);              // bfReserved1, bfReserved2
    EXPECT_EQ(U32(file, 10), 54u);            // bfOffBits
    EXPECT_EQ(U32(file, 14), 40u);            // biSize
    EXPECT_EQ(U32(file, 18), static_cast<std::uint32_t>(shape.width));
    EXPECT_EQ(U32(file, 22), static_cast<std::uint32_t>(shape.height));  // positive: bottom-up
    EXPECT_EQ(U16(file, 26), 1);                                         // biPlanes
    EXPECT_EQ(U16(file, 28), 24);                                        // biBitCount
    EXPECT_EQ(U32(file, 30), 0u);                                        // BI_RGB
    EXPECT_EQ(U32(file, 34), imageSize);                                 // biSizeImage
    for (std::size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(U32(file, at), 0u) << "offset " << at;

    for (int fileRow = 0; fileRow < shape.height; ++fileRow) {
      const std::size_t start = 54 + static_cast<std::size_t>(fileRow) * shape.rowSize;
      const std::uint8_t* expected = frame.Row(shape.height - 1 - fileRow);
      for (int i = 0; i < 3 * shape.width; ++i) {
        ASSERT_EQ(file[start + i], expected[i]) << "file row " << fileRow << ", byte " << i;
      }
      for (std::uint32_t i = 3 * shape.width; i < shape.rowSize; ++i) {
        ASSERT_EQ(file[start + i], 0) << "padding of file row " << fileRow;
      }
    }
  }
}

TEST_F(SaveFrameAsBmpTest, ReplacesAnExistingFileAndLeavesNothingElse) {
  WriteFileBytes("frame.bmp", Bytes(5000, 0x55));
  ASSERT_TRUE(SaveFrameAsBmp(PatternFrame(2, 2, 6), "frame.bmp"));
  EXPECT_EQ(ReadFileBytes("frame.bmp").size(), 54u + 2 * 8);
  EXPECT_EQ(EntriesIn(folder_.Path()), 1u);
}

TEST_F(SaveFrameAsBmpTest, FailureLeavesNoFile) {
  const Frame good = PatternFrame(3, 2, 9);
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

TEST_F(SaveFrameAsBmpTest, RefusesFramesWhosePixelsDoNotFit) {
  Frame shortPixels = PatternFrame(4, 4, 12);
  shortPixels.pixels.resize(12 * 4 - 1);
  Frame narrowStride = PatternFrame(4, 4, 12);
  narrowStride.stride = 11;
  const Frame empty{0, 0, 0, {}};
  Frame negative = PatternFrame(2, 2, 6);
  negative.height = -2;
  for (const Frame* frame : std::initializer_list<const Frame*>{&shortPixels, &narrowStride, &empty, &negative}) {
    EXPECT_FALSE(SaveFrameAsBmp(*frame, "frame.bmp"));
    EXPECT_FALSE(std::filesystem::exists("frame.bmp"));
  }
  EXPECT_EQ(EntriesIn(folder_.Path()), 0u);
}

}  // namespace
