/*
 * Checks the comparison that turns two BMP frames and a mask of cells into the percentage of
 * selected pixels that changed, or -1 when there is no such percentage. Most tests describe frames
 * as pictures in memory, encode them and write them to START.BMP (the reference) and AKT.BMP (the
 * current frame), which the comparison then reads back. The mask and the settings are globals that
 * the comparison also reads, so the fixture resets them and a test makes its mask before it
 * selects cells. The per-pixel rule is pinned down with worked numbers first, because the noise
 * tests later count changed pixels with it to get their expected results.
 */
#include "detect/FrameComparison.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "area/AreaMask.h"
#include "fixtures/BmpFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/capture/Frame.h"
#include "settings/DetectorSettings.h"

namespace {

// A real share lies between 0 and 100, so -1 cannot be mistaken for one. An expected 0.0 therefore
// also shows that both frames were accepted and at least one pixel was tested.
constexpr float kNoResult = -1.0f;

// A frame as the tests think of it: rows from the top, each pixel's bytes packed into one
// number with the first byte in memory lowest. The header fields can be set to anything.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 24;
  std::vector<std::uint32_t> pixels;  // width * |height| values, top row first
  std::uint16_t planes = 1;
  std::uint32_t compression = 0;
  // 0 leaves the table size to the bit count, 256 entries at 8 bits. Any other value is the number
  // of entries written, even for a 24-bit picture, which needs no table.
  std::uint32_t coloursUsed = 0;
  std::uint32_t infoSize = 40;
  std::uint8_t paletteSeed = 0;  // colour table contents
  std::uint8_t paddingValue = 0;
  // False leaves out the filler bytes of the row stored last, which is the top row of a bottom-up
  // picture.
  bool padLastRow = true;

  // The number of pixels follows |height|, so a negative height makes a top-down picture with as
  // many rows. A zero width or height leaves no pixels, and At must not be called then.
  Picture(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t fill = 0)
      : width(w), height(h), bitCount(bits), pixels(static_cast<std::size_t>(w) * (h < 0 ? -h : h), fill) {}

  std::uint32_t& At(int row, int column) { return pixels[static_cast<std::size_t>(row) * width + column]; }
};

// A BMP file: BITMAPFILEHEADER, an info header of `infoSize` bytes, the colour table, then the
// rows from the bottom up (top down for a negative height), each padded to 4 bytes.
Bytes EncodeBmp(const Picture& p) {
  fixtures::BmpFile file;
  file.width = p.width;
  file.height = p.height;
  file.planes = p.planes;
  file.bitCount = p.bitCount;
  file.compression = p.compression;
  file.coloursUsed = p.coloursUsed;
  file.infoSize = p.infoSize;
  // Above 8 bits there is no table unless coloursUsed asks for one; 16 entries used at 8 bits give
  // 16, not 256.
  const std::uint32_t tableEntries = p.coloursUsed != 0 ? p.coloursUsed : (p.bitCount <= 8 ? 1u << p.bitCount : 0u);
  for (std::uint32_t i = 0; i < tableEntries; ++i) {
    // The bytes wrap at 256: with seed 99, entry 1 is 103, 104, 105, 106 and entry 40 starts with
    // 259 - 256 = 3.
    const auto byte = [&](std::uint32_t k) { return static_cast<std::uint8_t>(p.paletteSeed + 4 * i + k); };
    // The fourth byte is widened before its shift: a byte promotes to int, and a value from 128 up
    // would run into the sign bit.
    file.entries.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | static_cast<std::uint32_t>(byte(3)) << 24);
  }
  file.pixels = fixtures::PackRows(p.width, p.height, p.bitCount, p.pixels, static_cast<char>(p.paddingValue),
                                   p.padLastRow);
  file.pixelOffset = file.TruePixelOffset();
  return file.ByteVector();
}

// CompareFrames() without arguments looks for exactly these two names in the working folder. Each
// call replaces the pair before it, so loops need no cleaning up between cases.
void WriteFrames(const Picture& reference, const Picture& current) {
  WriteFileBytes("START.BMP", EncodeBmp(reference));
  WriteFileBytes("AKT.BMP", EncodeBmp(current));
}

// Each test starts with default settings and an empty mask, whatever the test before it left in
// the two globals.
class FrameComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    detectorSettings = DetectorSettings{};  // colorDiffThreshold 10
    areaMask = AreaMask{};
  }
  void TearDown() override { areaMask = AreaMask{}; }

  static void MakeMask(std::int16_t width, std::int16_t height) { CreateAreaMaskOfSize(width, height); }
  // Cells lie row by row from the top without padding, so row 1, column 2 of a mask 3 wide is cell
  // 5. MakeMask must have run, and the index is not checked.
  static void Select(int row, int column) { areaMask.cells[row * areaMask.width + column] = 1; }
  static void SelectAll() {
    for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;
  }

  // Constructed before SetUp and destroyed after TearDown, so the relative file names of a test
  // lead into its own folder for as long as it runs.
  TemporaryWorkingDirectory folder_;
};

// ---- the per-pixel rule ----

TEST(PixelDifference, FollowsTheRuleOfEachPixelSize) {
  struct Case {
    const char* what;
    Bytes reference;
    Bytes current;
    int difference;
  };
  // Sums are divided and rounded down. Two bytes form a number with the low byte first, split into
  // fields of 5, 6 and 5 bits: 0x0821 holds 1 in each, 3 / 3 = 1; 0x0700 holds 56 in the middle
  // one, 56 / 3 = 18; 0xFFFF gives (31 + 63 + 31) / 3 = 41. Three bytes divide by 3, (240 + 240 +
  // 255) / 3 = 245, and four by 4, 44 / 4 = 11.
  const std::vector<Case> cases = {
      {"1 byte", {200}, {13}, 187},
      {"1 byte, unsigned", {0}, {255}, 255},
      {"2 bytes, 2 in bits 0-4 only", {0x01, 0x00}, {0x03, 0x00}, 0},
      {"2 bytes, 1 in each field", {0x00, 0x00}, {0x21, 0x08}, 1},
      {"2 bytes, high byte is bits 8-15", {0x00, 0x00}, {0x00, 0x07}, 18},
      {"2 bytes, low byte is bits 0-7", {0x00, 0x00}, {0x07, 0x00}, 2},
      {"2 bytes, largest", {0x00, 0x00}, {0xFF, 0xFF}, 41},
      {"3 bytes, one channel by 31", {100, 100, 100}, {100, 131, 100}, 10},
      {"3 bytes, one channel by 33", {100, 100, 100}, {100, 100, 67}, 11},
      {"3 bytes, mixed signs", {10, 250, 0}, {250, 10, 255}, 245},
      {"4 bytes, fourth byte by 44", {1, 2, 3, 4}, {1, 2, 3, 48}, 11},
      {"4 bytes, largest", {0, 0, 0, 0}, {255, 255, 255, 255}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PixelDifference(c.reference.data(), c.current.data(), static_cast<int>(c.reference.size())),
              c.difference);
    // The rule has no direction: swapping the frames must give the same difference, also where the
    // channels move in opposite directions.
    EXPECT_EQ(PixelDifference(c.current.data(), c.reference.data(), static_cast<int>(c.reference.size())),
              c.difference);
  }
}

// ---- results of whole comparisons ----

TEST_F(FrameComparisonTest, IdenticalFramesGiveZeroInEveryPixelSize) {
  // 15 bits take the two-byte rule, since (15 + 1) / 8 = 2.
  for (std::uint16_t bits : {8, 15, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Picture frame(3, 2, bits);
    // The factor is odd, so even the lowest byte differs from pixel to pixel and the 0 does not
    // come from a uniform picture.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint32_t>(0x9E3779B9u * (i + 1));
    WriteFrames(frame, frame);
    MakeMask(3, 2);
    Select(1, 2);

    EXPECT_EQ(CompareFrames(), 0.0f);
  }
}

TEST_F(FrameComparisonTest, GivesTheChangedShareOfTheSelectedPixels) {
  Picture reference(4, 4, 24, 0x808080);
  Picture current = reference;
  current.At(0, 0) = 0x80FF80;  // changed, selected
  current.At(3, 3) = 0x000000;  // changed, not selected
  WriteFrames(reference, current);
  MakeMask(4, 4);
  Select(0, 0);
  Select(1, 1);
  Select(2, 2);

  // One changed pixel of three selected: (0, 0) differs by 127 in one channel, 127 / 3 = 42, above
  // the threshold of 10. The change at (3, 3) must not count yet.
  EXPECT_EQ(CompareFrames(), static_cast<float>(100.0 / 3.0));
  EXPECT_FLOAT_EQ(CompareFrames(), 33.333332f);

  // An unchanged pixel makes it one of four, 25 %. Then (3, 3) adds a changed one, two of five, 40
  // %, and the whole mask gives two of sixteen, 12.5 %.
  Select(3, 0);
  EXPECT_EQ(CompareFrames(), 25.0f);

  Select(3, 3);
  EXPECT_EQ(CompareFrames(), 40.0f);

  SelectAll();
  EXPECT_EQ(CompareFrames(), 12.5f);
}

TEST_F(FrameComparisonTest, CellsOfAnyNonzeroValueAreSelected) {
  Picture reference(2, 1, 8, 0);
  Picture current(2, 1, 8, 200);
  WriteFrames(reference, current);
  MakeMask(2, 1);
  // 0xFF is -1 when read as a signed byte, so a walk that looked for cells above zero, or equal to
  // 1, would miss this one. Column 0 changes as well but stays out of the count.
  areaMask.cells[1] = 0xFF;

  EXPECT_EQ(CompareFrames(), 100.0f);
}

// A change counts when the low byte of the difference exceeds the low byte of the setting.
TEST_F(FrameComparisonTest, ThresholdIsTheLowByteOfTheSettingAndEqualIsNoChange) {
  struct Case {
    std::int16_t setting;
    std::uint32_t changedPixel;  // 24-bit, against 0x646464 (100 in each channel)
    float result;
  };
  // The low bytes: 256 is 0, 266 is 10, 300 is 44 and -1 is 255. No difference is larger than 255,
  // so the last of these leaves even white against grey unchanged.
  const std::vector<Case> cases = {
      {10, 0x648364, 0.0f},    // one channel by 31: difference 10
      {10, 0x648564, 100.0f},  // one channel by 33: difference 11
      {256, 0x646465, 0.0f},   // threshold 0, but one byte by 1 is the difference 0
      {256, 0x646467, 100.0f}, // one byte by 3: difference 1 > 0
      {266, 0x648364, 0.0f},   // like 10
      {266, 0x648564, 100.0f},
      {300, 0x64E864, 0.0f},   // threshold 44: difference 132 / 3 = 44
      {300, 0x64EB64, 100.0f}, // 135 / 3 = 45
      {-1, 0xFFFFFF, 0.0f},    // threshold 255 can never be exceeded
      {0, 0x646464, 0.0f},     // no difference at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << std::hex << c.changedPixel);
    detectorSettings.colorDiffThreshold = c.setting;
    Picture reference(1, 1, 24, 0x646464);
    Picture current(1, 1, 24, c.changedPixel);
    WriteFrames(reference, current);
    MakeMask(1, 1);
    SelectAll();

    EXPECT_EQ(CompareFrames(), c.result);
  }
}

TEST_F(FrameComparisonTest, ThirtyTwoBitPixelsCountTheirFourthByte) {
  Picture reference(2, 2, 32, 0x00102030);
  Picture current(2, 2, 32, 0x2C102030);  // fourth byte by 44: difference 11
  WriteFrames(reference, current);
  MakeMask(2, 2);
  // The other three bytes are equal, so leaving out the fourth would give 0 here instead of 100.
  Select(0, 1);

  EXPECT_EQ(CompareFrames(), 100.0f);
}

TEST_F(FrameComparisonTest, SixteenBitPixelsCompareTheirFields) {
  Picture reference(2, 1, 16, 0x0000);
  Picture current(2, 1, 16, 0x0000);
  current.At(0, 0) = 0xFFFF;  // 41
  current.At(0, 1) = 0x001F;  // 31 / 3 = 10, no change
  WriteFrames(reference, current);
  MakeMask(2, 1);
  SelectAll();

  EXPECT_EQ(CompareFrames(), 50.0f);
}

TEST_F(FrameComparisonTest, FramesOfFewerThanEightBitsAreTestedButNeverChange) {
  // (1 + 1) / 8 and (4 + 1) / 8 are both 0 bytes per pixel, which gives the difference 0. The
  // pixels still count as tested, so the result is 0 and not -1.
  for (std::uint16_t bits : {1, 4}) {
    SCOPED_TRACE(bits);
    Picture reference(5, 3, bits, 0);
    Picture current(5, 3, bits, 1);
    WriteFrames(reference, current);
    MakeMask(5, 3);
    SelectAll();

    EXPECT_EQ(CompareFrames(), 0.0f);
  }
}

TEST_F(FrameComparisonTest, UnusualBitCountsDifferByTheirByteCount) {
  const Bytes frame = EncodeBmp(Picture(2, 2, 24, 0));
  MakeMask(2, 2);
  Select(0, 0);
  // The byte count (biBitCount + 1) / 8 is the difference, and only its low byte is compared.
  struct Case {
    std::uint16_t bitCount;
    std::int16_t setting;
    float result;
  };
  // 40 bits give 41 / 8 = 5, above 4 but not above 5. 2047 bits give 256, whose low byte 0 does
  // not exceed 0; 2055 bits give 257, whose low byte 1 does.
  for (const Case& c : std::vector<Case>{{40, 4, 100.0f}, {40, 5, 0.0f}, {2047, 0, 0.0f}, {2055, 0, 100.0f}}) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits, threshold " << c.setting);
    Bytes file = frame;
    // biBitCount is 14 bytes into the info header, which follows the 14-byte file header, low byte
    // first. The pixel data stays that of the 24-bit frame, and both files hold identical bytes.
    file[14 + 14] = static_cast<std::uint8_t>(c.bitCount);
    file[14 + 15] = static_cast<std::uint8_t>(c.bitCount >> 8);
    WriteFileBytes("START.BMP", file);
    WriteFileBytes("AKT.BMP", file);
    detectorSettings.colorDiffThreshold = c.setting;

    EXPECT_EQ(CompareFrames(), c.result);
  }
}

// ---- where the pixels are ----

TEST_F(FrameComparisonTest, RowsAreStoredBottomUpAndPaddedToFourBytes) {
  // Five pixels leave filler at every size: 5 bytes in a row of 8, 10 in 12 and 15 in 16.
  for (std::uint16_t bits : {8, 16, 24}) {
    SCOPED_TRACE(bits);
    Picture reference(5, 3, bits, 0);
    reference.paddingValue = 0x00;
    Picture current = reference;
    current.paddingValue = 0xFF;  // padding is no pixel
    current.At(0, 4) = 0xFFFFFF;  // top row, last column
    WriteFrames(reference, current);
    MakeMask(5, 3);

    Select(0, 4);
    EXPECT_EQ(CompareFrames(), 100.0f);
    // All cells but the changed pixel's: 14 equal pixels. A row taken from the wrong end of the
    // file, or filler taken for a pixel, would show up as a change.
    SelectAll();
    areaMask.cells[0 * 5 + 4] = 0;
    EXPECT_EQ(CompareFrames(), 0.0f);
  }
}

TEST_F(FrameComparisonTest, AWidthOf162KeepsTheCellsOnTheirPixelsInEveryRow) {
  // 486 bytes of pixels in rows of 488.
  Picture reference(162, 4, 24, 0x202020);
  Picture current = reference;
  // One changed pixel per row, a column further left each time. A walk that took the rows as 486
  // bytes long would drift two bytes with every row and miss the later ones.
  for (int row = 0; row < 4; ++row) current.At(row, 161 - row) = 0xE0E0E0;
  WriteFrames(reference, current);
  MakeMask(162, 4);
  for (int row = 0; row < 4; ++row) Select(row, 161 - row);
  EXPECT_EQ(CompareFrames(), 100.0f);

  // Each selection moves one pixel to the left, where nothing changed, so being off by a single
  // column in any row would be noticed.
  for (int row = 0; row < 4; ++row) {
    areaMask.cells[row * 162 + 161 - row] = 0;
    Select(row, 160 - row);
  }
  EXPECT_EQ(CompareFrames(), 0.0f);
}

TEST_F(FrameComparisonTest, EightBitPixelsFollowTheirColourTable) {
  struct Case {
    const char* what;
    std::uint32_t coloursUsed;
    std::uint32_t infoSize;
  };
  // The pixels start at 14 + 40 + 1024 = 1078, at 14 + 40 + 64 = 118 and at 14 + 108 + 1024 =
  // 1146, so a fixed start would read the table or the wrong pixels.
  for (const Case& c : std::vector<Case>{{"256 entries implied", 0, 40}, {"16 entries used", 16, 40},
                                         {"larger info header", 0, 108}}) {
    SCOPED_TRACE(c.what);
    Picture reference(3, 2, 8, 7);
    reference.coloursUsed = c.coloursUsed;
    reference.infoSize = c.infoSize;
    Picture current = reference;
    current.paletteSeed = 99;  // the colour table is not compared
    // 250 against 7 is a difference of 243 between the stored bytes. With 16 entries it lies
    // outside the table, which makes no difference to the comparison.
    current.At(1, 0) = 250;
    WriteFrames(reference, current);
    MakeMask(3, 2);
    Select(1, 0);
    Select(0, 0);

    EXPECT_EQ(CompareFrames(), 50.0f);
  }
}

TEST_F(FrameComparisonTest, ALastRowWithoutItsPaddingStillHoldsItsPixels) {
  Picture reference(5, 2, 24, 0);
  reference.padLastRow = false;
  Picture current = reference;
  current.At(0, 4) = 0xFFFFFF;  // the last pixel of the file
  WriteFrames(reference, current);
  MakeMask(5, 2);
  SelectAll();

  EXPECT_EQ(CompareFrames(), 10.0f);

  // The file ends with the pixel itself, so the byte removed is the third of pixel (0, 4) and no
  // filler. One missing pixel byte costs the whole result, not just that pixel.
  Bytes cut = EncodeBmp(current);
  cut.pop_back();
  WriteFileBytes("AKT.BMP", cut);
  EXPECT_EQ(CompareFrames(), kNoResult);
}

TEST_F(FrameComparisonTest, TheCurrentFrameIsReadInTheReferenceLayout) {
  // A 2 x 1 current frame of 8 bits holds enough bytes for one 24-bit pixel row of two
  // pixels once the headers line up: its bytes are taken as the reference describes them.
  Picture reference(2, 1, 24, 0);
  reference.coloursUsed = 256;  // same table size as the 8-bit frame
  // Eight one-byte pixels fill the 8 bytes of a padded row of two 24-bit pixels, and both tables
  // have 256 entries, so the pixels of both files start at 1078. The one changed byte gives 255 /
  // 3 = 85 in the second pixel, one of two.
  Picture current(8, 1, 8, 0);
  current.At(0, 3) = 0xFF;  // byte 3: the first byte of the second 24-bit pixel
  WriteFrames(reference, current);
  MakeMask(2, 1);
  SelectAll();

  EXPECT_EQ(CompareFrames(), 50.0f);
}

// ---- every walk and width ----

// Two frames of noise: bytes that differ by up to 63 either way, a few pixels that change
// completely, and a quarter of the cells not selected. The mask is the global one.
struct NoisyFrames {
  Picture reference;
  Picture current;

  // Takes whole bytes per pixel, so bits must be 8, 16, 24 or 32. The pictures start at zero
  // because their bytes are combined in with an or.
  NoisyFrames(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t seed)
      : reference(width, height, bits), current(width, height, bits) {
    // A xorshift generator working on the constructor's own copy of the seed: the same seed gives
    // the same frames on every run, so a failure can be repeated. The seed must not be 0, which
    // would stay 0 for ever.
    const auto next = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return seed;
    };
    CreateAreaMaskOfSize(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
      const bool replaced = next() % 8 == 0;
      for (int b = 0; b < bits / 8; ++b) {
        const auto byte = static_cast<int>(next() >> 24);
        // next() % 127 - 63 lies between -63 and 63; the clamp below keeps the sum a byte, so 250
        // + 63 becomes 255 and does not wrap to 57.
        const int shifted = replaced ? static_cast<int>(next() >> 24) : byte + static_cast<int>(next() % 127) - 63;
        reference.pixels[i] |= static_cast<std::uint32_t>(byte) << (8 * b);
        current.pixels[i] |= static_cast<std::uint32_t>(std::clamp(shifted, 0, 255)) << (8 * b);
      }
      // Setting the lowest bit keeps a selected cell from becoming 0 once it is cut to a byte.
      // Otherwise its value is random, so the walks meet many nonzero values and not only 1.
      areaMask.cells[i] = next() % 4 == 0 ? 0 : static_cast<BYTE>(next() | 1);
    }
  }
};

// Pieces of 256 pixels, vector steps of 16 and 32 pixels and the pixels left over: widths on
// either side of each, camera widths, one pixel.
TEST_F(FrameComparisonTest, EveryWalkCountsWhatThePerPixelRuleCountsAtEveryWidthAndPixelSize) {
  for (const std::int32_t width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 162, 255, 256, 257, 1366, 1920, 1921, 3840}) {
    for (const std::uint16_t bits : {8, 16, 24, 32}) {
      const int bytesPerPixel = bits / 8;
      const NoisyFrames frames(width, 3, bits, 0x2545F491u ^ static_cast<std::uint32_t>(width * bits));
      const Picture& reference = frames.reference;
      const Picture& current = frames.current;
      const AreaMask& mask = areaMask;
      const Bytes referenceFile = EncodeBmp(reference);
      const Bytes currentFile = EncodeBmp(current);
      // CompareFrameBlocks takes a frame from its info header on, so the 14 bytes of the file
      // header are left out. The spans only point into the two files, which must outlive them.
      const std::span<const BYTE> referenceBlock(referenceFile.data() + 14, referenceFile.size() - 14);
      const std::span<const BYTE> currentBlock(currentFile.data() + 14, currentFile.size() - 14);
      for (const BYTE threshold : {0, 10, 37, 200}) {
        SCOPED_TRACE(testing::Message() << "width " << width << ", " << bits << " bits, threshold "
                                        << int{threshold});
        int tested = 0;
        int changed = 0;
        // The expected count, one pixel at a time. Pixels and cells are both stored row by row
        // from the top, so one index serves the two.
        for (std::size_t i = 0; i < reference.pixels.size(); ++i) {
          if (mask.cells[i] == 0) continue;
          BYTE before[4];
          BYTE after[4];
          for (int b = 0; b < 4; ++b) {
            before[b] = static_cast<BYTE>(reference.pixels[i] >> (8 * b));
            after[b] = static_cast<BYTE>(current.pixels[i] >> (8 * b));
          }
          ++tested;
          changed += PixelDifference(before, after, bytesPerPixel) > threshold;
        }
        // At width 1 there are only three cells and the noise could leave all of them unselected;
        // the share below would then divide by zero.
        ASSERT_GT(tested, 0);
        // Worked out in double and narrowed once at the end, because the results below are
        // compared for equality and not within a tolerance.
        const auto share = static_cast<float>(static_cast<double>(changed) / tested * 100.0);
        // Both walks are held to the plain count, so a fault in one of them shows even when the
        // other is right.
        EXPECT_EQ(CompareFrameBlocks(referenceBlock, currentBlock, mask, threshold, VectorWalk::kBest), share);
        EXPECT_EQ(CompareFrameBlocks(referenceBlock, currentBlock, mask, threshold, VectorWalk::kBaseline), share);
      }
    }
  }
}

// The files are read a few rows at a time: chunks that end inside the frame and on its last
// row, a colour table to pass over, a last row without its padding.
TEST_F(FrameComparisonTest, FramesReadFromTheirFilesCountAsTheSameFramesInMemory) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bits;
    bool padLastRow;
  };
  // 1921 pixels of 24 bits are 5763 bytes in rows of 5764, so without its padding the file is one
  // byte shorter; the single column has 3 bytes in rows of 4.
  for (const Case& c : std::vector<Case>{{1921, 50, 24, true}, {1921, 44, 24, false}, {3840, 70, 8, true},
                                         {1366, 97, 16, false}, {640, 480, 32, true}, {1, 300, 24, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.bits << " bits");
    NoisyFrames frames(c.width, c.height, c.bits, static_cast<std::uint32_t>(c.width * c.height));
    frames.reference.padLastRow = c.padLastRow;
    frames.current.padLastRow = c.padLastRow;
    WriteFrames(frames.reference, frames.current);
    const Bytes referenceFile = EncodeBmp(frames.reference);
    const Bytes currentFile = EncodeBmp(frames.current);
    const float inMemory = CompareFrameBlocks({referenceFile.data() + 14, referenceFile.size() - 14},
                                              {currentFile.data() + 14, currentFile.size() - 14}, areaMask,
                                              static_cast<BYTE>(detectorSettings.colorDiffThreshold));

    // Without this, two results of 0 or -1 would agree and the next line would prove nothing.
    EXPECT_GT(inMemory, 0.0f);
    EXPECT_EQ(CompareFrames(), inMemory);
  }
}

// The run hands in the files it has just saved; each is taken from memory only while its name
// still leads to it, and otherwise both files are read as they are now.
TEST_F(FrameComparisonTest, SavedFilesAreComparedAsTheyAreOnDisk) {
  // Only one byte of each changed pixel goes from 100 to 200: 100 / 3 = 33 or 100 / 4 = 25, both
  // above the default threshold of 10. Seven changed pixels are exactly the first row.
  const auto frame = [](int bytesPerPixel, int changedPixels) {
    constexpr int kWidth = 7;
    constexpr int kHeight = 3;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bytesPerPixel) * kWidth * kHeight, 100);
    for (int p = 0; p < changedPixels; ++p) bytes[static_cast<std::size_t>(bytesPerPixel) * p] = 200;
    capture::Frame made{kWidth, kHeight, bytesPerPixel * kWidth, capture::FramePixels(std::move(bytes))};
    made.bytesPerPixel = bytesPerPixel;
    return made;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool knowsReference;
    float result;
  };
  const float sevenOfTwentyOne = static_cast<float>(7.0 / 21.0 * 100.0);
  // The replaced reference is the case that tells memory from disk: the frame as saved would still
  // give 33.3 %, the file now under its name gives 0.
  const std::vector<Case> cases = {
      {"as saved", [] {}, true, sevenOfTwentyOne},
      {"reference not known", [] {}, false, sevenOfTwentyOne},
      {"reference replaced by the current frame's file",
       [] { std::filesystem::copy_file("AKT.BMP", "START.BMP", std::filesystem::copy_options::overwrite_existing); },
       true, 0.0f},
      {"reference deleted", [] { std::filesystem::remove("START.BMP"); }, true, kNoResult},
      {"current frame deleted", [] { std::filesystem::remove("AKT.BMP"); }, true, kNoResult},
      {"current frame no BMP file any more", [] { WriteFileText("AKT.BMP", "MB"); }, true, kNoResult},
  };
  MakeMask(7, 3);
  SelectAll();
  for (const int bytesPerPixel : {3, 4}) {
    // Both frames are saved again for every case, because the change before it may have removed or
    // overwritten a file.
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << bytesPerPixel << " bytes per pixel");
      const std::shared_ptr<const capture::SavedFrameFile> reference =
          capture::SaveFrameAsBmp(frame(bytesPerPixel, 0), "START.BMP");
      const std::shared_ptr<const capture::SavedFrameFile> current =
          capture::SaveFrameAsBmp(frame(bytesPerPixel, 7), "AKT.BMP");
      ASSERT_TRUE(reference && current);
      c.change();
      // The saved files are only a shortcut: the result must equal that of the call below, which
      // gets none and goes by the disk alone.
      EXPECT_EQ(CompareFrames(c.knowsReference ? reference.get() : nullptr, current.get()), c.result);
      EXPECT_EQ(CompareFrames(), c.result);
    }
  }
}

// ---- every -1 ----

TEST_F(FrameComparisonTest, FramesThatDoNotFitTheMaskGiveNoResult) {
  struct Case {
    const char* what;
    Picture frame;
    std::int16_t maskWidth;
    std::int16_t maskHeight;
  };
  Picture topDown(4, -3, 24);
  Picture compressed(4, 3, 8);
  compressed.compression = 1;
  Picture bitFields(4, 3, 16);
  bitFields.compression = 3;
  Picture noPlane(4, 3, 24);
  noPlane.planes = 0;
  Picture twoPlanes(4, 3, 24);
  twoPlanes.planes = 2;
  Picture noColumns(0, 3, 24);
  Picture noRows(4, 0, 24);
  // Apart from its size or the one header field named, each frame is well formed. The top-down
  // frame is refused even where the mask has the same negative height, so equal numbers are not
  // enough.
  const std::vector<Case> cases = {
      {"reference larger than the mask", Picture(320, 240, 24), 160, 120},
      {"reference smaller than the mask", Picture(4, 3, 24), 8, 3},
      {"width differs", Picture(5, 3, 24), 4, 3},
      {"height differs", Picture(4, 2, 24), 4, 3},
      {"top-down rows", topDown, 4, 3},
      {"top-down rows against a negative mask height", topDown, 4, -3},
      {"run-length compressed", compressed, 4, 3},
      {"bit fields", bitFields, 4, 3},
      {"no plane", noPlane, 4, 3},
      {"two planes", twoPlanes, 4, 3},
      {"mask without columns", noColumns, 0, 3},
      {"mask without rows", noRows, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same frame goes into both files, so a comparison that skipped the check in question
    // would find no change and give 0.
    WriteFrames(c.frame, c.frame);
    areaMask = AreaMask{};
    // Set field by field, so that a zero or negative size reaches the comparison as it stands. The
    // new cells hold no defined values until SelectAll has written them.
    areaMask.width = c.maskWidth;
    areaMask.height = c.maskHeight;
    areaMask.cells.reset(new BYTE[static_cast<std::size_t>(areaMask.CellCount())]);
    SelectAll();

    EXPECT_EQ(CompareFrames(), kNoResult);
  }
}

TEST_F(FrameComparisonTest, NoSelectedCellGivesNoResult) {
  Picture frame(4, 3, 24);
  WriteFrames(frame, frame);
  MakeMask(4, 3);
  // The frames are equal and fit the mask, yet the share of no tested pixels is no number; 0 would
  // claim that something was tested.
  EXPECT_EQ(CompareFrames(), kNoResult);

  // The 0 x 0 frames match the size of the empty mask, so the sizes agree and there is still
  // nothing to test.
  areaMask = AreaMask{};  // no cells at all, as before the first tick
  Picture empty(0, 0, 24);
  WriteFrames(empty, empty);
  EXPECT_EQ(CompareFrames(), kNoResult);
}

TEST_F(FrameComparisonTest, MissingOrDamagedFramesGiveNoResult) {
  Picture picture(4, 3, 24, 0x112233);
  const Bytes good = EncodeBmp(picture);
  Bytes notBm = good;
  notBm[0] = 'M';
  notBm[1] = 'B';
  struct Case {
    const char* what;
    bool exists;
    Bytes file;
  };
  // The good file is 14 + 40 + 36 = 90 bytes. Its rows of 12 bytes need no filler, so the last cut
  // takes a byte of a pixel; the header cut stops 5 bytes before the end of the info header.
  const std::vector<Case> cases = {
      {"missing", false, {}},
      {"empty", true, {}},
      {"shorter than the file header", true, Bytes(good.begin(), good.begin() + 13)},
      {"only the file header", true, Bytes(good.begin(), good.begin() + 14)},
      {"not starting with BM", true, notBm},
      {"info header cut short", true, Bytes(good.begin(), good.begin() + 14 + 35)},
      {"pixel rows cut short", true, Bytes(good.begin(), good.end() - 1)},
  };
  // Each file is damaged in turn while the other stays good, so the result must come from the
  // damaged one.
  for (const char* which : {"START.BMP", "AKT.BMP"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << which << ": " << c.what);
      // For the current frame only its pixels count: a cut header leaves them short, too.
      WriteFrames(picture, picture);
      std::filesystem::remove(which);
      if (c.exists) WriteFileBytes(which, c.file);
      MakeMask(4, 3);
      SelectAll();

      EXPECT_EQ(CompareFrames(), kNoResult);
    }
  }
}

TEST_F(FrameComparisonTest, AFolderNamedLikeAFrameGivesNoResult) {
  Picture frame(2, 2, 24);
  WriteFrames(frame, frame);
  std::filesystem::remove("AKT.BMP");
  // The name exists, so a check for existence alone would let it through, but it cannot be read as
  // a file.
  std::filesystem::create_directory("AKT.BMP");
  MakeMask(2, 2);
  SelectAll();

  EXPECT_EQ(CompareFrames(), kNoResult);
}

TEST_F(FrameComparisonTest, AColourTableReachingPastTheFileGivesNoResult) {
  Picture frame(2, 2, 8);
  Bytes file = EncodeBmp(frame);
  // 0xFFFFFFFF entries of 4 bytes wrap to -4 in 32 bits, which would put the pixels back inside
  // the file; the size has to be worked out without that wrap for the table to be seen reaching
  // past the end.
  file[14 + 32] = 0xFF;  // biClrUsed: 0xFFFFFFFF entries
  file[14 + 33] = 0xFF;
  file[14 + 34] = 0xFF;
  file[14 + 35] = 0xFF;
  WriteFileBytes("START.BMP", file);
  WriteFileBytes("AKT.BMP", file);
  MakeMask(2, 2);
  SelectAll();

  EXPECT_EQ(CompareFrames(), kNoResult);
}

}  // namespace
