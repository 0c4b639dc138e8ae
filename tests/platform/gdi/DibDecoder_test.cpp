/*
 * Feeds hand-written DIB pixel bytes to the decoder and compares what comes back, without any
 * image files. One table lists pictures that must decode to exact pixels, a second lists input
 * that must give no picture, and a few single tests pin the limits. Both tables pass through the
 * fixture's Decode, which copies the bytes into a heap block of exactly their size before calling
 * the decoder. Each row becomes its own test, named after the row's first field.
 */
#include "platform/gdi/DibDecoder.h"

#include <climits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gdi/DibFixtures.h"

namespace {

// qRgb sets alpha to 255, which is also what QImage::pixel reports for an RGB32 image, so whole
// values can be compared.
const QRgb K = qRgb(0, 0, 0);
const QRgb R = qRgb(255, 0, 0);
const QRgb G = qRgb(0, 255, 0);
const QRgb B = qRgb(0, 0, 255);
const QRgb W = qRgb(255, 255, 255);
const std::vector<RGBQUAD> kRedBlue = {Quad(R), Quad(B)};
// Order matters here: pixel index 0 is red, 1 green, 2 blue and 3 white in every case that uses
// this table.
const std::vector<RGBQUAD> kFour = {Quad(R), Quad(G), Quad(B), Quad(W)};

// The rows in `bits` follow the file's order, while `expected` runs from the top down. For a
// positive height in `info` the two orders are therefore opposite.
struct DecodeCase {
  std::string name;
  BITMAPINFO info;
  Bytes bits;
  int width;
  // Stays positive for top-down pictures too: a height of -2 in `info` goes with 2 here.
  int height;
  std::vector<QRgb> expected;  // top row first
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of the
// structure's bytes.
void PrintTo(const DecodeCase& test, std::ostream* out) { *out << test.name; }

// Uncompressed rows are padded to four bytes. In OneBitBottomUp, 0xBF starts with bits 1, 0, 1, so
// the first stored row is blue, red, blue and lands at the bottom; 0x3F starts with 0, 0, 1 and
// gives the red, red, blue row on top. The top-down twin has the same bytes and swaps the rows.
std::vector<DecodeCase> DecodeCases() {
  // Bitfield channels are scaled to 0..255 with rounding: 32 of 63 green is 129.5 and becomes 130,
  // and in the ten-bit case 512 of 1023 becomes 128 and 4 becomes 1. In the RLE rows a pair is
  // count and index, while a leading 0 is an escape: 0 ends the line, 1 ends the bitmap, 2 is a
  // delta with two more bytes, and 3 or more starts an absolute run padded to an even number of
  // bytes.
  return {
      // Row bits past the width and the row padding are junk that must not show.
      {"OneBitBottomUp", Info(3, 2, 1, BI_RGB, kRedBlue), {0xBF, 0xFF, 0xFF, 0xFF, 0x3F, 0xAA, 0xAA, 0xAA}, 3, 2,
       {R, R, B, B, R, B}},
      {"OneBitTopDown", Info(3, -2, 1, BI_RGB, kRedBlue), {0xBF, 0xFF, 0xFF, 0xFF, 0x3F, 0xAA, 0xAA, 0xAA}, 3, 2,
       {B, R, B, R, R, B}},
      // 16 colours are implied but only 4 given: index 5 is black.
      {"FourBitOddWidthMissingEntry", Info(3, 2, 4, BI_RGB, kFour), {0x01, 0x2F, 0, 0, 0x35, 0x1F, 0, 0}, 3, 2,
       {W, K, G, R, G, B}},
      {"FourBitIndexBeyondColoursUsed", Info(4, 1, 4, BI_RGB, kFour, 2), {0x01, 0x23, 0, 0}, 4, 1, {R, G, K, K}},
      {"EightBitBottomUpShortTable", Info(2, 2, 8, BI_RGB, {Quad(R), Quad(G)}), {1, 0, 9, 9, 255, 1, 9, 9}, 2, 2,
       {K, G, G, R}},
      {"EightBitTopDown", Info(2, -2, 8, BI_RGB, {Quad(R), Quad(G)}), {1, 0, 9, 9, 255, 1, 9, 9}, 2, 2,
       {G, R, K, G}},
      // 5-5-5; the top bit is unused; 16 of 31 scales to 132.
      {"SixteenBitRgbIs555", Info(2, 2, 16), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0xC2}, 2, 2,
       {B, qRgb(132, 132, 132), R, G}},
      {"SixteenBitBitfields565", Info(3, 1, 16, BI_BITFIELDS, Masks(0xF800, 0x07E0, 0x001F)),
       {0xFF, 0xFF, 0x00, 0x04, 0x00, 0x80, 0, 0}, 3, 1, {W, qRgb(0, 130, 0), qRgb(132, 0, 0)}},
      {"TwentyFourBitBottomUpPadded", Info(3, 2, 24),
       {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xEE, 0xEE, 0xEE,
        0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0xEE, 0xEE, 0xEE},
       3, 2, {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), R, G, B}},
      {"TwentyFourBitTopDown", Info(1, -2, 24), {0x10, 0x20, 0x30, 0xEE, 0x40, 0x50, 0x60, 0xEE}, 1, 2,
       {qRgb(0x30, 0x20, 0x10), qRgb(0x60, 0x50, 0x40)}},
      {"ThirtyTwoBitRgbIgnoresFourthByte", Info(2, 1, 32), {0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0x00}, 2, 1,
       {qRgb(3, 2, 1), qRgb(6, 5, 4)}},
      {"ThirtyTwoBitBitfieldsRedInLowByte",
       Info(1, 1, 32, BI_BITFIELDS, Masks(0x000000FF, 0x0000FF00, 0x00FF0000)), {0x11, 0x22, 0x33, 0x44}, 1, 1,
       {qRgb(0x11, 0x22, 0x33)}},
      {"ThirtyTwoBitBitfieldsTenBitsEach", Info(1, 1, 32, BI_BITFIELDS, Masks(0x3FF00000, 0x000FFC00, 0x000003FF)),
       {0x04, 0x00, 0xF8, 0x3F}, 1, 1, {qRgb(255, 128, 1)}},
      // Row 0: a run and end-of-line; row 1: an absolute run of 3 with its pad byte; row 2: a
      // delta, a run, end-of-bitmap. Pixels never written are black.
      {"Rle8RunsAbsoluteDeltaEndOfLine", Info(4, 3, 8, BI_RLE8, kFour),
       {0x03, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x02, 0x03,
        0x00, 0x01},
       4, 3, {K, K, W, W, B, W, R, K, G, G, G, K}},
      {"Rle8DeltaMovesRightAndUp", Info(3, 3, 8, BI_RLE8, kFour),
       {0x01, 0x00, 0x00, 0x02, 0x01, 0x02, 0x01, 0x02, 0x00, 0x01}, 3, 3, {K, K, B, K, K, K, R, K, K}},
      {"Rle8RunPastRowEndIsClippedNotWrapped", Info(2, 2, 8, BI_RLE8, kFour),
       {0x05, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01}, 2, 2, {G, K, R, R}},
      {"Rle8RowsCompleteWithoutEndOfBitmap", Info(1, 2, 8, BI_RLE8, kFour),
       {0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}, 1, 2, {G, R}},
      {"Rle8DeltaBeyondPictureEndsIt", Info(2, 2, 8, BI_RLE8, kFour),
       {0x01, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x05, 0x03}, 2, 2, {K, K, R, K}},
      // Row 0: an encoded run alternating the two nibbles; row 1: an absolute run of 5 in 3
      // bytes and a pad byte.
      {"Rle4RunsAndAbsoluteWithPadding", Info(5, 2, 4, BI_RLE4, kFour),
       {0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x30, 0x21, 0x30, 0x00, 0x00, 0x01}, 5, 2, {W, R, B, G, W, G, B, G, B, G}},
      {"Rle4DeltaAndEndOfLine", Info(3, 2, 4, BI_RLE4, kFour),
       {0x00, 0x02, 0x02, 0x00, 0x01, 0x30, 0x00, 0x00, 0x02, 0x21, 0x00, 0x01}, 3, 2, {B, G, K, K, K, W}},
  };
}

class DibDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(DibDecodes, EveryPixelAsStored) {
  const DecodeCase& test = GetParam();
  const auto image = Decode(test.info, test.bits);
  // Fatal, because the lines below dereference the optional.
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->format(), QImage::Format_RGB32);
  // The sizes are fatal checks as well: the loop takes its bound from the decoded image and would
  // index past `expected` if that were larger.
  ASSERT_EQ(image->width(), test.width);
  ASSERT_EQ(image->height(), test.height);
  const auto pixels = PixelsOf(*image);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Turns the index back into column and row: in a picture 3 wide, pixel 4 is reported as 1,1.
    EXPECT_EQ(pixels[i], test.expected[i]) << "pixel " << i % test.width << "," << i / test.width << ", top 0";
  }
}

// The names end up in test names, so they must be unique within the table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, DibDecodes, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

struct RefusedCase {
  std::string name;
  BITMAPINFO info;
  Bytes bits;
};
void PrintTo(const RefusedCase& test, std::ostream* out) { *out << test.name; }

// Works on its own copy of the block. Info has no parameter for the plane count, so the case that
// needs another one sets it here.
BITMAPINFO WithPlanes(BITMAPINFO info, WORD planes) {
  info.bmiHeader.biPlanes = planes;
  return info;
}

// A complete RLE stream that writes no pixel. LargestSideIsAccepted shows that it is enough for a
// picture, so the cases that use it are refused for their header and not for their data.
const Bytes kEndOfBitmap = {0x00, 0x01};

// Sizes count the padding. Three 24-bit pixels take 9 bytes, padded to 12, so two rows need 24 and
// 23 is one short. In PaddingOfLastRowMissing the 5 bytes do hold both pixels, at offsets 0 and 4,
// but 8 are required.
std::vector<RefusedCase> RefusedCases() {
  // TooManyPixels keeps both sides far below the refused 16385, so it is the product, 67,117,056
  // pixels, that is too large. INT_MIN has no positive counterpart in an int, so its sign cannot
  // simply be flipped to get a row count. The absolute runs promise 5 pixels, which is 5 bytes in
  // RLE8 and 3 in RLE4, and only 2 bytes follow.
  return {
      {"UncompressedOneByteShort", Info(3, 2, 24), Bytes(23, 0)},
      {"TopDownOneByteShort", Info(3, -2, 24), Bytes(23, 0)},
      {"PaddingOfLastRowMissing", Info(1, 2, 8), Bytes(5, 0)},
      {"NoPixelData", Info(1, 1, 8), {}},
      {"ZeroWidth", Info(0, 1, 8, BI_RLE8), kEndOfBitmap},
      {"NegativeWidth", Info(-1, 1, 24), Bytes(4, 0)},
      {"ZeroHeight", Info(1, 0, 24), Bytes(4, 0)},
      {"WidthBeyondLimit", Info(16385, 1, 8, BI_RLE8), kEndOfBitmap},
      {"HeightBeyondLimit", Info(1, 16385, 8, BI_RLE8), kEndOfBitmap},
      {"TooManyPixels", Info(8192, 8193, 8, BI_RLE8), kEndOfBitmap},
      {"MostNegativeHeight", Info(1, INT_MIN, 1), Bytes(64, 0)},
      {"TwoPlanes", WithPlanes(Info(1, 1, 24), 2), Bytes(4, 0)},
      {"TwoBitsPerPixel", Info(1, 1, 2), Bytes(4, 0)},
      {"ZeroBitsPerPixel", Info(1, 1, 0), Bytes(4, 0)},
      {"SixtyFourBitsPerPixel", Info(1, 1, 64), Bytes(8, 0)},
      {"JpegCompression", Info(1, 1, 24, 4), Bytes(4, 0)},
      {"BitfieldsWith24Bits", Info(1, 1, 24, BI_BITFIELDS, Masks(0xFF0000, 0xFF00, 0xFF)), Bytes(4, 0)},
      {"BitfieldsWith8Bits", Info(1, 1, 8, BI_BITFIELDS, Masks(0xE0, 0x1C, 0x03)), Bytes(4, 0)},
      {"BitfieldsMasksMissing", Info(1, 1, 16, BI_BITFIELDS, {RgbQuadOf(0xF800), RgbQuadOf(0x07E0)}), Bytes(4, 0)},
      {"BitfieldsMaskNotContiguous", Info(1, 1, 16, BI_BITFIELDS, Masks(0xF0F0, 0x0F00, 0x000F)), Bytes(4, 0)},
      {"Rle8WithFourBits", Info(1, 1, 4, BI_RLE8, kFour), kEndOfBitmap},
      {"Rle4WithEightBits", Info(1, 1, 8, BI_RLE4, kFour), kEndOfBitmap},
      {"Rle8TopDown", Info(1, -1, 8, BI_RLE8, kFour), kEndOfBitmap},
      {"RleStreamCutInsidePair", Info(2, 1, 8, BI_RLE8, kFour), {0x02}},
      {"RleStreamCutInsideDelta", Info(2, 2, 8, BI_RLE8, kFour), {0x00, 0x02, 0x01}},
      {"Rle8AbsoluteRunPastEnd", Info(8, 1, 8, BI_RLE8, kFour), {0x00, 0x05, 0x01, 0x02}},
      {"Rle4AbsoluteRunPastEnd", Info(8, 1, 4, BI_RLE4, kFour), {0x00, 0x05, 0x12, 0x34}},
      {"RleStreamEndsBeforeLastRow", Info(2, 2, 8, BI_RLE8, kFour), {0x02, 0x01, 0x00, 0x00}},
      {"RleEmptyStream", Info(1, 1, 8, BI_RLE8, kFour), {}},
  };
}

class DibRefuses : public testing::TestWithParam<RefusedCase> {};

// Bad input must yield an empty optional, even where some rows could have been decoded, as in
// RleStreamEndsBeforeLastRow.
TEST_P(DibRefuses, NoPicture) {
  const RefusedCase& test = GetParam();
  EXPECT_FALSE(Decode(test.info, test.bits).has_value());
}

INSTANTIATE_TEST_SUITE_P(Malformed, DibRefuses, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The limit is inclusive: a side of exactly kMaxPictureSide still decodes.
TEST(DibLimits, LargestSideIsAccepted) {
  const auto image = Decode(Info(gdi::kMaxPictureSide, 1, 8, BI_RLE8), kEndOfBitmap);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), gdi::kMaxPictureSide);
}

TEST(DibLimits, PixelDataLongerThanNeededIsFine) {
  // One 24-bit pixel needs a row of 4 bytes; the other 396 are ignored.
  const auto image = Decode(Info(1, 1, 24), Bytes(400, 0x80));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->pixel(0, 0), qRgb(0x80, 0x80, 0x80));
}

TEST(DibLimits, EndlessRunsOnOnePixelStayInside) {
  Bytes stream;
  // Each round is a run of 255 pixels of index 1, then an absolute run of 3 pixels of index 2 with
  // its pad byte. The picture has room for one pixel, so all but the very first must be dropped
  // while the stream is still read to its end.
  for (int i = 0; i < 1000; ++i) stream.insert(stream.end(), {0xFF, 0x01, 0x00, 0x03, 0x02, 0x02, 0x02, 0x00});
  stream.insert(stream.end(), {0x00, 0x01});
  const auto image = Decode(Info(1, 1, 8, BI_RLE8, kFour), stream);
  ASSERT_TRUE(image.has_value());
  // Green is the first pixel written. Blue would mean that a later run had wrapped round or
  // overwritten it.
  EXPECT_EQ(image->pixel(0, 0), G);
}

TEST(DibLimits, ColoursUsedBeyondTheBitCountReadsOnlyWhatIsThere) {
  // 300 colours declared for a 1-bit picture and two given.
  const auto image = Decode(Info(2, 1, 1, BI_RGB, kRedBlue, 300), {0x40, 0, 0, 0});
  ASSERT_TRUE(image.has_value());
  // 0x40 starts with bits 0 and 1, so the pixels use the two entries that exist.
  EXPECT_EQ(PixelsOf(*image), (std::vector<QRgb>{R, B}));
}

}  // namespace
