// The button images in res/, as the program's resources carry them.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/gdi/DibFixtures.h"

namespace {

// Three levels up from this source's folder is the project root, where res/ lies.
const std::filesystem::path kResources = std::filesystem::path(__FILE__).parent_path() / "../../../res";

Bytes FileBytes(const std::filesystem::path& path) {
  // A file that cannot be opened yields no bytes, and the test then stops at its file header
  // check, which prints the path.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The diameter is in pixels and even, so the disc can sit centred between columns 11 and 12.
struct Brush {
  int number;
  int diameter;
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter in
// failures.
void PrintTo(const Brush& brush, std::ostream* out) { *out << brush.number << ", disc " << brush.diameter; }

class BrushBitmap : public testing::TestWithParam<Brush> {};

TEST_P(BrushBitmap, IsAFourBitGreySquareWithABlackDisc) {
  const Brush brush = GetParam();
  const auto path = kResources / ("brush" + std::to_string(brush.number) + ".bmp");
  const Bytes file = FileBytes(path);
  const auto fileHeader = BITMAPFILEHEADER::Read(file);
  ASSERT_TRUE(fileHeader.has_value()) << path;
  EXPECT_EQ(fileHeader->bfType, 0x4D42);
  EXPECT_EQ(fileHeader->bfSize, file.size());
  // Fatal, because the subspans below are undefined if the offset lies past the end.
  ASSERT_LE(fileHeader->bfOffBits, file.size());
  const auto bytes = std::span(file);
  // The information block runs from the end of the 14-byte file header to the pixels. With 16
  // colours that is 40 + 16 * 4 = 104 bytes.
  const auto info = BITMAPINFO::Read(bytes.subspan(14, fileHeader->bfOffBits - 14));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->bmiHeader.biBitCount, 4);
  EXPECT_EQ(info->bmiHeader.biCompression, BI_RGB);
  // Fatal as well: entries up to 15 are indexed next.
  ASSERT_EQ(info->bmiColors.size(), 16u);
  EXPECT_EQ(info->bmiColors[7].rgbRed, 192);
  EXPECT_EQ(info->bmiColors[8].rgbRed, 128);
  EXPECT_EQ(info->bmiColors[15].rgbBlue, 255);

  const auto image = gdi::DecodeDib(*info, bytes.subspan(fileHeader->bfOffBits));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), QSize(24, 24));
  const QRgb grey = qRgb(192, 192, 192), black = qRgb(0, 0, 0);
  int middleRow = 0, middleColumn = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const QRgb pixel = image->pixel(x, y);
      ASSERT_TRUE(pixel == grey || pixel == black) << x << "," << y;
      // The disc is centred: mirror images across both middle lines agree.
      EXPECT_EQ(pixel, image->pixel(23 - x, y));
      EXPECT_EQ(pixel, image->pixel(x, 23 - y));
      // Row 12 and column 12 lie just past the middle lines. A disc of diameter 8 covers 8 to 15
      // there, which counts 8.
      if (y == 12 && pixel == black) ++middleRow;
      if (x == 12 && pixel == black) ++middleColumn;
    }
  }
  EXPECT_EQ(middleRow, brush.diameter);
  EXPECT_EQ(middleColumn, brush.diameter);
  // The top left corner of the box around the disc, for example (8, 8) for diameter 8. Grey there
  // means a round shape, not a square.
  const int corner = 12 - brush.diameter / 2;
  EXPECT_EQ(image->pixel(corner, corner), grey);
  // Qt's own reader sees the same picture.
  EXPECT_EQ(QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32), *image);
}

INSTANTIATE_TEST_SUITE_P(Buttons, BrushBitmap, testing::Values(Brush{131, 4}, Brush{132, 8}, Brush{133, 12}),
                         [](const testing::TestParamInfo<Brush>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // number alone serves.
                           return std::to_string(info.param.number);
                         });

}  // namespace
