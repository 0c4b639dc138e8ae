// BMP files read into the display picture, and the two layouts it is drawn in.
#include "area/DisplayPicture.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <ostream>
#include <string>
#include <vector>

#include "area/BmpFiles.h"
#include "platform/ui/Dialog.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

using area_testing::BmpFile;
using area_testing::Table;
using area_testing::TableColour;

// A relative name, so the file lands in whatever directory is current while a test runs.
constexpr char kPicture[] = "PICTURE.BMP";

// Forces the alpha byte to 0xFF because qRgb() yields opaque values, and the expected colours are
// compared with those as whole 32-bit numbers.
QRgb T(std::uint32_t i) { return TableColour(i) | 0xFF000000u; }

// Takes ints so that values above 127 can be written as they are, and keeps zero bytes, at which a
// string built from a plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// By default an uncompressed picture with a 40-byte header. The colour count is passed apart from
// the entries, so a file can claim more colours than its table holds; 0 stands for the full number
// for the bit count, as in the BMP format. With bit fields, the first three entries serve as the
// colour masks.
BmpFile Picture(int width, int height, std::uint16_t bitCount, std::vector<std::uint32_t> entries, std::string pixels,
                std::uint32_t coloursUsed = 0, std::uint32_t compression = 0, std::uint32_t infoSize = 40) {
  BmpFile file;
  file.width = width;
  file.height = height;
  file.bitCount = bitCount;
  file.entries = std::move(entries);
  file.pixels = std::move(pixels);
  file.coloursUsed = coloursUsed;
  file.compression = compression;
  file.infoSize = infoSize;
  return file;
}

// Rows bottom first in the files; `pixels` top row first.
struct LoadCase {
  // Shown when a case fails, and by convention it holds the offsets that matter. They count from
  // the information header, behind the 14 bytes of the file header: 40 + 16 * 4 = 104 for 16
  // colours.
  const char* name;
  BmpFile file;
  int paletteEntries;  // 0: the palette held before stays
  std::vector<QRgb> pixels;
  // The height is not repeated here: the test takes it from the file, without the sign that marks
  // rows stored top first.
  int width;
};
// Lets a failing case print its name in place of a dump of the whole structure.
void PrintTo(const LoadCase& loadCase, std::ostream* out) { *out << loadCase.name; }

// Each file row is padded to a multiple of 4 bytes. In the first case the bottom row 09 40 00 00
// holds the nibbles 0, 9, 4 and the top row 12 F0 00 00 holds 1, 2, 15, so the expected list
// starts with 1, 2, 15. Direct colours are stored blue first: 1, 2, 3 becomes qRgb(3, 2, 1). The
// run-length bytes 3, 1 mean three pixels of index 1, and 0, 1 ends the bitmap.
const LoadCase kLoads[] = {
    {"4-bit, 16 colours, pixels at 104",
     Picture(3, 2, 4, Table(16), Bytes({0x09, 0x40, 0, 0, 0x12, 0xF0, 0, 0})), 16,
     {T(1), T(2), T(15), T(0), T(9), T(4)}, 3},
    {"8-bit, 256 colours, pixels at 1064", Picture(2, 1, 8, Table(256), Bytes({200, 255, 0, 0})), 256,
     {T(200), T(255)}, 2},
    {"8-bit, 100 colours used, pixels at 440", Picture(2, 1, 8, Table(100), Bytes({99, 3, 0, 0}), 100), 100,
     {T(99), T(3)}, 2},
    {"24-bit, no palette, pixels at 40", Picture(2, 1, 24, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0})), 0,
     {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2},
    {"24-bit with 16 colours used: their palette, pixels at 104",
     Picture(2, 1, 24, Table(16), Bytes({1, 2, 3, 4, 5, 6, 0, 0}), 16), 16, {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2},
    {"16-bit bit fields, pixels at 52",
     Picture(2, 1, 16, {0xF800, 0x07E0, 0x001F}, Bytes({0x00, 0xF8, 0x1F, 0x00}), 0, 3), 0,
     {qRgb(255, 0, 0), qRgb(0, 0, 255)}, 2},
    {"32-bit bit fields, pixels at 52",
     Picture(1, 1, 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, Bytes({0x33, 0x22, 0x11, 0x00}), 0, 3), 0,
     {qRgb(0x33, 0x22, 0x11)}, 1},
    {"32-bit with 5 colours used: no palette, pixels at 60",
     Picture(1, 1, 32, Table(5), Bytes({0x10, 0x20, 0x30, 0xFF}), 5), 0, {qRgb(0x30, 0x20, 0x10)}, 1},
    // The conversion takes the masks as the first entries after the header.
    {"32-bit bit fields with 2 colours used, pixels at 60",
     Picture(1, 1, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0x123456, 0x654321}, Bytes({0x33, 0x22, 0x11, 0x00}), 2,
             3),
     0, {qRgb(0x33, 0x22, 0x11)}, 1},
    {"40-byte header: a pixel offset inside the header is not followed",
     [] {
       // Byte 34 lies inside the header, which covers bytes 14 to 53. The expected colours come
       // out only if the pixels are read from byte 54 all the same.
       BmpFile file = Picture(2, 1, 24, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0}));
       file.pixelOffset = 14 + 20;
       return file;
     }(),
     0, {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2},
    {"40-byte header, 8-bit, a gap after the table: the pixels where the file header says",
     [] {
       BmpFile file = Picture(2, 1, 8, Table(4), Bytes({3, 2, 0, 0}), 4);
       // Filled with a valid index: a loader that took the pixels right behind the table would
       // give T(1), T(1) instead of T(3), T(2).
       file.gap = std::string(24, '\x01');
       // Asked for after the gap is set, so that the gap counts: 14 + 40 + 4 * 4 + 24 = 94.
       file.pixelOffset = file.TruePixelOffset();
       return file;
     }(),
     4, {T(3), T(2)}, 2},
    {"40-byte header, 24-bit, a pixel offset past the file's end: the pixels follow the header",
     [] {
       BmpFile file = Picture(2, 1, 24, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0}));
       // The file has 14 + 40 + 8 = 62 bytes, so this offset can't be followed and byte 54 is the
       // fallback.
       file.pixelOffset = 100000;
       return file;
     }(),
     0, {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2},
    {"8-bit run-length encoded", Picture(3, 1, 8, Table(2), Bytes({3, 1, 0, 1}), 2, 1), 2, {T(1), T(1), T(1)}, 3},
    {"8-bit top row first", Picture(1, -2, 8, Table(2), Bytes({1, 0, 0, 0, 0, 0, 0, 0}), 2), 2, {T(1), T(0)}, 1},
};

// Files of the other header versions, as other programs write them.
BmpFile Version(BmpFile file, std::uint32_t infoSize, bool announcesPixels = true) {
  // The size has to be in place before the pixel offset is worked out from it. With a 108-byte
  // header and two colours the pixels start at 14 + 108 + 8 = 130. Without the announcement the
  // offset keeps the value that the file came with.
  file.infoSize = infoSize;
  if (announcesPixels) file.pixelOffset = file.TruePixelOffset();
  return file;
}
BmpFile WithGap(BmpFile file, std::size_t gap) {
  // Index 0x5A is beyond the 16 colours of the case that uses this, so pixels read from the gap
  // can't pass for the right ones.
  file.gap = std::string(gap, '\x5A');
  // Replaces the offset that Version() stored, which did not yet include the gap: 14 + 124 + 64 =
  // 202 becomes 302 for a gap of 100.
  file.pixelOffset = file.TruePixelOffset();
  return file;
}
BmpFile WithMasks(BmpFile file, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  // These masks are header fields, unlike those in the first table, which follow a 40-byte header
  // as entries. They add nothing to the header's length, so the offset set by Version() stays
  // right.
  file.masks[0] = red;
  file.masks[1] = green;
  file.masks[2] = blue;
  // Compression 3 means bit fields in these headers. In the 64-byte OS/2 header the same number
  // means Huffman coding, which is one of the refused files below.
  file.compression = 3;
  return file;
}

// The header's size decides how the rest is read: 12 bytes mean 16-bit sides and 3-byte colours,
// larger ones 4-byte colours. The table also ends where the announced pixels begin, so a file with
// room for 4 entries gives a palette of 4, although 8 bits without a colour count would mean 256.
// In the 1-bit case 81 80 reads as 1, six zeros, 1, and then 1 for the ninth pixel.
const LoadCase kOtherVersions[] = {
    {"V4, 8-bit, 2 colours: the table at 108", Version(Picture(2, 1, 8, Table(2), Bytes({1, 0, 0, 0}), 2), 108), 2,
     {T(1), T(0)}, 2},
    {"V5, 8-bit, 256 colours", Version(Picture(3, 1, 8, Table(256), Bytes({255, 0, 128, 0})), 124), 256,
     {T(255), T(0), T(128)}, 3},
    {"V5, 8-bit, a profile between the table and the pixels",
     WithGap(Version(Picture(2, 2, 8, Table(16), Bytes({3, 4, 0, 0, 1, 2, 0, 0}), 16), 124), 100), 16,
     {T(1), T(2), T(3), T(4)}, 2},
    {"V5, 24-bit, a profile after the pixels",
     [] {
       BmpFile file = Version(Picture(2, 1, 24, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0})), 124);
       // Added after the offset is fixed, which is harmless to it because the trailer comes behind
       // the pixels.
       file.trailer = std::string(300, '\x11');
       return file;
     }(),
     0, {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2},
    {"V5, 24-bit, top row first", Version(Picture(1, -2, 24, {}, Bytes({1, 2, 3, 0, 4, 5, 6, 0})), 124), 0,
     {qRgb(3, 2, 1), qRgb(6, 5, 4)}, 1},
    {"V4, 16-bit bit fields 5-6-5 from the header",
     WithMasks(Version(Picture(2, 1, 16, {}, Bytes({0x00, 0xF8, 0xE0, 0x07})), 108), 0xF800, 0x07E0, 0x001F), 0,
     {qRgb(255, 0, 0), qRgb(0, 255, 0)}, 2},
    {"V5, 32-bit bit fields, red in the low byte",
     WithMasks(Version(Picture(1, 1, 32, {}, Bytes({0x33, 0x22, 0x11, 0xFF})), 124), 0x000000FF, 0x0000FF00,
               0x00FF0000),
     0, {qRgb(0x33, 0x22, 0x11)}, 1},
    {"52 bytes, 16-bit bit fields 5-5-5",
     WithMasks(Version(Picture(1, 1, 16, {}, Bytes({0x1F, 0x00, 0, 0})), 52), 0x7C00, 0x03E0, 0x001F), 0,
     {qRgb(0, 0, 255)}, 1},
    {"56 bytes, 32-bit bit fields and an alpha mask",
     [] {
       // The pixel is 0x80302010 when read as a little-endian number, so the masks pick red 0x30,
       // green 0x20 and blue 0x10.
       BmpFile file = WithMasks(Version(Picture(1, 1, 32, {}, Bytes({0x10, 0x20, 0x30, 0x80})), 56), 0x00FF0000,
                                0x0000FF00, 0x000000FF);
       // WithMasks() fills just the three colour masks. The pixel's alpha of 0x80 must not change
       // the colours expected here.
       file.masks[3] = 0xFF000000;
       return file;
     }(),
     0, {qRgb(0x30, 0x20, 0x10)}, 1},
    {"V4, 8-bit run-length encoded", Version(Picture(3, 1, 8, Table(2), Bytes({3, 1, 0, 1}), 2, 1), 108), 2,
     {T(1), T(1), T(1)}, 3},
    {"V4, pixels that the file header does not announce follow the table",
     Version(Picture(2, 1, 8, Table(4), Bytes({3, 2, 0, 0}), 4), 108, false), 4, {T(3), T(2)}, 2},
    {"V4, a pixel offset past the file's end: the pixels follow the table",
     [] {
       BmpFile file = Version(Picture(2, 1, 8, Table(4), Bytes({3, 2, 0, 0}), 4), 108);
       // The table ends at 14 + 108 + 16 = 138, and the pixels are expected there once this offset
       // is found to be out of the file.
       file.pixelOffset = 100000;
       return file;
     }(),
     4, {T(3), T(2)}, 2},
    {"V4, pixels announced after 4 of 256 entries: the table ends there",
     Version(Picture(2, 1, 8, Table(4), Bytes({3, 1, 0, 0})), 108), 4, {T(3), T(1)}, 2},
    {"OS/2 2.x, 64 bytes, 4-bit", Version(Picture(3, 1, 4, Table(16), Bytes({0x9F, 0x10, 0, 0})), 64), 16,
     {T(9), T(15), T(1)}, 3},
    {"OS/2 2.x, 16 bytes, 8-bit: 256 entries of 4 bytes",
     Version(Picture(2, 1, 8, Table(256), Bytes({7, 200, 0, 0})), 16, false), 256, {T(7), T(200)}, 2},
    {"OS/2 2.x, 24 bytes, 24-bit", Version(Picture(1, 1, 24, {}, Bytes({9, 8, 7, 0})), 24), 0, {qRgb(7, 8, 9)}, 1},
    {"OS/2 1.x, 12 bytes: 16-bit sides, 3-byte entries",
     Version(Picture(2, 2, 8, Table(256), Bytes({255, 1, 0, 0, 2, 3, 0, 0})), 12, false), 256,
     {T(2), T(3), T(255), T(1)}, 2},
    {"OS/2 1.x, 12 bytes, 1-bit", Version(Picture(9, 1, 1, Table(2), Bytes({0x81, 0x80, 0, 0})), 12), 2,
     {T(1), T(0), T(0), T(0), T(0), T(0), T(0), T(1), T(1)}, 9},
    {"OS/2 1.x, 12 bytes, 24-bit", Version(Picture(1, 1, 24, {}, Bytes({9, 8, 7, 0})), 12), 0, {qRgb(7, 8, 9)}, 1},
};

// Fixture for the loader and both layouts. The display picture is a global that outlives each
// test, so it is cleared before and after; otherwise a palette or bitmap from one test would
// decide the next.
class DisplayPictureTest : public ::testing::Test {
 protected:
  DisplayPictureTest() {
    area_testing::ForgetDisplayPicture();
    // A memory context made to match the screen, enough for loading without a window.
    target.CreateCompatibleDC(nullptr);
  }
  ~DisplayPictureTest() override { area_testing::ForgetDisplayPicture(); }

  // Goes through a real file, since the loader takes a name. Each call overwrites the file before,
  // so one test can load several pictures in turn.
  bool Load(const std::string& bytes) {
    WriteFileText(kPicture, bytes);
    return LoadDisplayPicture(target, kPicture);
  }

  // A palette held from an earlier file.
  static void HoldEarlierPalette() {
    LOGPALETTE earlier;
    // No case in the two tables expects 3 entries, so a count of 3 afterwards proves that this
    // palette was kept.
    earlier.palNumEntries = 3;
    ASSERT_TRUE(displayPicture.palette.CreatePalette(&earlier));
  }

  // Reads the picture back from its memory context, top row first. GetPixel answers CLR_INVALID
  // outside the bitmap, which would turn into white here, so the size needs a check of its own.
  static std::vector<QRgb> Drawn(int width, int height) {
    std::vector<QRgb> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const COLORREF c = displayPicture.memoryDC.GetPixel(x, y);
        pixels.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
      }
    }
    return pixels;
  }

  // Built before the constructor's body and removed after the destructor's, so it is there for the
  // whole test.
  TemporaryWorkingDirectory directory;
  CDC target;
};

// One test body for both tables, which are instantiated separately below.
class LoaderTable : public DisplayPictureTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoaderTable, GivesThePictureAndPaletteThatTheFileHolds) {
  const LoadCase& loadCase = GetParam();
  // Must come before the load: it is what the cases with 0 palette entries find again afterwards.
  HoldEarlierPalette();
  ASSERT_TRUE(Load(loadCase.file.Bytes()));

  BITMAP size;
  ASSERT_NE(displayPicture.bitmap.GetBitmap(&size), 0);
  // A negative height says that the top row is stored first; the bitmap itself has the positive
  // one.
  const int height = std::abs(loadCase.file.height);
  EXPECT_EQ(size.bmWidth, loadCase.width);
  EXPECT_EQ(size.bmHeight, height);
  EXPECT_EQ(Drawn(loadCase.width, height), loadCase.pixels);

  // 0 in the table means that the file brings no palette, so the three entries from before are
  // expected.
  const int expectedEntries = loadCase.paletteEntries != 0 ? loadCase.paletteEntries : 3;
  ASSERT_EQ(displayPicture.palette.GetEntryCount(), expectedEntries);
  if (loadCase.paletteEntries != 0) {
    std::vector<PALETTEENTRY> entries(static_cast<std::size_t>(expectedEntries));
    displayPicture.palette.GetPaletteEntries(0, static_cast<UINT>(entries.size()), entries.data());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const QRgb colour = T(static_cast<std::uint32_t>(i));
      // The file stores each colour as blue, green, red and a palette entry holds red first, so a
      // missing swap shows here. ASSERT stops at the first wrong entry instead of reporting up to
      // 256.
      ASSERT_EQ(qRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), colour) << "entry " << i;
      ASSERT_EQ(entries[i].peFlags, 0);
    }
  }
}

// Test names may hold only letters, digits and underscores, which the case names don't keep to, so
// the index is used. Inserting a case renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(Files, LoaderTable, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::to_string(info.index); });
INSTANTIATE_TEST_SUITE_P(OtherVersions, LoaderTable, ::testing::ValuesIn(kOtherVersions),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::to_string(info.index); });

// The bitmap and the palette are replaced independently: a 24-bit file changes the first and
// leaves the second. The last of the 256 entries is compared to show that the whole table
// survived.
TEST_F(DisplayPictureTest, AnEarlierPaletteStaysThroughAFileWithout) {
  ASSERT_TRUE(Load(Picture(1, 1, 8, Table(256), Bytes({7, 0, 0, 0})).Bytes()));
  ASSERT_TRUE(Load(area_testing::Plain24(2, 2, qRgb(9, 8, 7)).Bytes()));
  ASSERT_EQ(displayPicture.palette.GetEntryCount(), 256);
  PALETTEENTRY last;
  displayPicture.palette.GetPaletteEntries(255, 1, &last);
  EXPECT_EQ(qRgb(last.peRed, last.peGreen, last.peBlue), T(255));
  EXPECT_EQ(Drawn(2, 2), std::vector<QRgb>(4, qRgb(9, 8, 7)));
}

struct RefusedCase {
  const char* name;
  std::string bytes;
};
void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.name; }

// Keeps the first `size` bytes, as a file broken off while being written would.
std::string Cut(const std::string& bytes, std::size_t size) { return bytes.substr(0, size); }

// Builds every file that the loader has to turn down, most of them from a good one with a single
// thing changed. The good one has 14 + 40 + 2 * 8 = 70 bytes.
std::vector<RefusedCase> RefusedFiles() {
  const std::string good = area_testing::Plain24(2, 2, qRgb(1, 2, 3)).Bytes();
  std::string notBm = good;
  notBm[0] = 'M';
  notBm[1] = 'B';
  BmpFile huge = area_testing::Plain24(2, 2, qRgb(1, 2, 3));
  // A 24-bit row of 2^30 pixels takes 3,221,225,472 bytes, more than a signed 32-bit number holds,
  // and two such rows exceed an unsigned one too.
  huge.width = 1 << 30;
  // Four bytes for each of 0xFFFFFFFF colours wrap round to 0xFFFFFFFC in 32 bits, so a size check
  // done in that width could be misled.
  BmpFile tooManyColours = Picture(1, 1, 8, Table(4), Bytes({0, 0, 0, 0}), 0xFFFFFFFF);
  // 40 bits: 2^(40 mod 32) = 256 colours, a table that the block does not hold.
  BmpFile bitCount40 = Picture(1, 1, 40, {}, Bytes({1, 2, 3, 4, 5}));
  // Some cases lack very little: the table with 255 entries needs 256, and the cut pixel data is
  // one byte short. The early end of the run-length data is 2, 1, 0, 0: one full row and an end of
  // line, with the second row and the end mark missing.
  return {
      {"not BM", notBm},
      {"13 bytes", Cut(good, 13)},
      {"only the file header", Cut(good, 14)},
      {"information header cut", Cut(good, 14 + 39)},
      {"colour table cut", Picture(1, 1, 8, Table(255), "").Bytes()},
      {"pixel data short", Cut(good, good.size() - 1)},
      {"run-length data ending early", Picture(2, 2, 8, Table(2), Bytes({2, 1, 0, 0}), 2, 1).Bytes()},
      {"huge width", huge.Bytes()},
      {"huge colour count", tooManyColours.Bytes()},
      {"bit count 40", bitCount40.Bytes()},
      {"no planes", [] {
         BmpFile file = area_testing::Plain24(1, 1, 0);
         // The format requires exactly one plane.
         file.planes = 0;
         return file.Bytes();
       }()},
      // Forms of the other versions that cannot be shown right.
      {"V4 header cut short", [] {
         BmpFile file = Version(Picture(2, 1, 8, Table(2), Bytes({1, 0, 0, 0}), 2), 108, false);
         // The header still claims 108 bytes while 40 are written, so its end would fall beyond
         // the end of this small file.
         file.writtenInfoSize = 40;
         return file.Bytes();
       }()},
      {"V4 colour table cut", Version(Picture(1, 1, 8, Table(255), ""), 108, false).Bytes()},
      {"V4 pixel data short", Version(Picture(2, 2, 24, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0})), 108).Bytes()},
      {"V5 JPEG pixels", Version(Picture(1, 1, 24, {}, "\xFF\xD8\xFF\xD9", 0, 4), 124).Bytes()},
      {"V5 PNG pixels", Version(Picture(1, 1, 24, {}, "\x89PNG\r\n\x1A\n", 0, 5), 124).Bytes()},
      {"V4 8-bit bit fields", Version(Picture(1, 1, 8, Table(2), Bytes({1, 0, 0, 0}), 2, 3), 108).Bytes()},
      {"V4 bit fields, a mask in two parts",
       WithMasks(Version(Picture(1, 1, 16, {}, Bytes({1, 0, 0, 0})), 108), 0xF00F, 0x07E0, 0x0000).Bytes()},
      {"OS/2 2.x Huffman pixels", Version(Picture(8, 1, 1, Table(2), Bytes({0, 0, 0, 0}), 0, 3), 64).Bytes()},
      {"OS/2 2.x 24-bit run lengths", Version(Picture(1, 1, 24, {}, Bytes({1, 1, 2, 3, 0, 1}), 0, 4), 64).Bytes()},
      {"OS/2 2.x top row first", [] {
         BmpFile file = Version(Picture(1, 1, 24, {}, Bytes({1, 2, 3, 0})), 64);
         std::string bytes = file.Bytes();
         // Patched into the finished bytes: 14 for the file header, then the field's place in the
         // 64-byte header.
         bytes[14 + 44] = 1;  // usRecording
         return bytes;
       }()},
      {"OS/2 1.x colour table cut", Version(Picture(1, 1, 8, Table(200), Bytes({0, 0, 0, 0})), 12, false).Bytes()},
      {"header size 0", Version(Picture(1, 1, 24, {}, Bytes({1, 2, 3, 0})), 0).Bytes()},
      {"header size 41", Version(Picture(1, 1, 24, {}, Bytes({1, 2, 3, 0})), 41).Bytes()},
      {"header size 100", Version(Picture(1, 1, 24, {}, Bytes({1, 2, 3, 0})), 100).Bytes()},
      {"header size 200", Version(Picture(1, 1, 24, {}, Bytes({1, 2, 3, 0})), 200).Bytes()},
  };
}

class RefusedFile : public DisplayPictureTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused file must change nothing, so a good one-pixel picture is loaded first and looked for
// again after the failure.
TEST_P(RefusedFile, FailsAndLeavesTheHeldPicture) {
  ASSERT_TRUE(Load(Picture(1, 1, 8, Table(3), Bytes({2, 0, 0, 0}), 3).Bytes()));
  ASSERT_FALSE(Load(GetParam().bytes));
  EXPECT_EQ(Drawn(1, 1), std::vector<QRgb>{T(2)});
  // Outside a bitmap one pixel wide. A colour here would mean that a wider bitmap had taken its
  // place.
  EXPECT_EQ(displayPicture.memoryDC.GetPixel(1, 0), CLR_INVALID);
}

// The index serves as the name for the same reason as above, and PrintTo() tells which file it
// was.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(RefusedFiles()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::to_string(info.index); });

TEST_F(DisplayPictureTest, AMissingFileFails) {
  EXPECT_FALSE(LoadDisplayPicture(target, "NOWHERE.BMP"));
  // Nothing was loaded before in this test, so a handle could only come from the failed call.
  EXPECT_EQ(displayPicture.bitmap.GetSafeHandle(), nullptr);
}

// The second picture is narrower and taller than the first, so a bitmap that was reused instead of
// replaced would show in either side.
TEST_F(DisplayPictureTest, ANewLoadReplacesThePicture) {
  ASSERT_TRUE(Load(area_testing::Plain24(3, 1, qRgb(10, 20, 30)).Bytes()));
  ASSERT_TRUE(Load(area_testing::Plain24(1, 2, qRgb(40, 50, 60)).Bytes()));
  BITMAP size;
  displayPicture.bitmap.GetBitmap(&size);
  EXPECT_EQ(size.bmWidth, 1);
  EXPECT_EQ(size.bmHeight, 2);
  EXPECT_EQ(Drawn(1, 2), std::vector<QRgb>(2, qRgb(40, 50, 60)));
  // This point belonged to the first picture, which was 3 wide.
  EXPECT_EQ(displayPicture.memoryDC.GetPixel(1, 0), CLR_INVALID);
}

// The layouts, drawn into a real window.
struct CentredCase {
  int width, height;
  int windowWidth, windowHeight;
  // Where the picture is expected, in client coordinates, with right and bottom just outside it.
  RECT drawn;
};
void PrintTo(const CentredCase& layout, std::ostream* out) { *out << layout.width << " x " << layout.height; }

class CentredLayout : public DisplayPictureTest, public ::testing::WithParamInterface<CentredCase> {
 protected:
  CentredLayout() {
    window.Create(130);
    // Neither the place nor the size matches any expected result, so the test can tell that the
    // layout moved and sized the window.
    window.MoveWindow(30, 40, 200, 100);
  }
  CDialog window{130};
};

const QRgb kPictureColour = qRgb(0x40, 0x80, 0xC0);

TEST_P(CentredLayout, SizesTheWindowAndCentresThePictureAtY50) {
  const CentredCase layout = GetParam();
  ASSERT_TRUE(Load(area_testing::Plain24(layout.width, layout.height, kPictureColour).Bytes()));
  RECT drawn;
  {
    CClientDC context(&window);
    DrawPictureCentred(context, window, drawn, true);
  }
  RECT place;
  window.GetWindowRect(&place);
  EXPECT_EQ(place.left, 0);
  EXPECT_EQ(place.top, 0);
  EXPECT_EQ(place.right, layout.windowWidth);
  EXPECT_EQ(place.bottom, layout.windowHeight);
  EXPECT_EQ(drawn.left, layout.drawn.left);
  EXPECT_EQ(drawn.top, layout.drawn.top);
  EXPECT_EQ(drawn.right, layout.drawn.right);
  EXPECT_EQ(drawn.bottom, layout.drawn.bottom);

  const QImage shown = area_testing::Shown(*window.widget());
  const QRgb background = area_testing::Background(*window.widget());
  // The expected height is that of the whole window, so the client area may end above the
  // picture's bottom. The last row that can be seen is compared then.
  const int lastRow = std::min(drawn.bottom, shown.height()) - 1;
  // On the first and the last visible row, the pixels just inside both edges must be the picture's
  // and those just outside the background. An error of one pixel fails.
  for (int y : {drawn.top, lastRow}) {
    EXPECT_EQ(shown.pixel(drawn.left - 1, y), background) << y;
    EXPECT_EQ(shown.pixel(drawn.left, y), kPictureColour) << y;
    EXPECT_EQ(shown.pixel(drawn.right - 1, y), kPictureColour) << y;
    EXPECT_EQ(shown.pixel(drawn.right, y), background) << y;
  }
  EXPECT_EQ(shown.pixel(drawn.left, drawn.top - 1), background);
}

// Below 480 wide the window is 490 and the left edge is 245 less half the width: 245 - 160 = 85
// for 320, and 245 - 239 = 6 for 479. From 481 on the window is the width plus 10 and the left
// edge is 5. The window's height is the picture's plus 80 in every case: 240 + 80 = 320.
INSTANTIATE_TEST_SUITE_P(Pictures, CentredLayout,
                         ::testing::Values(CentredCase{320, 240, 490, 320, {85, 50, 405, 290}},
                                           CentredCase{640, 480, 650, 560, {5, 50, 645, 530}},
                                           CentredCase{479, 10, 490, 90, {6, 50, 485, 60}},
                                           CentredCase{481, 10, 491, 90, {5, 50, 486, 60}},
                                           CentredCase{160, 120, 490, 200, {165, 50, 325, 170}}),
                         [](const ::testing::TestParamInfo<CentredCase>& info) {
                           // Gives names such as 320x240, so two cases of the same size would
                           // clash.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// With the last argument false the picture is drawn but the window keeps its place and size.
TEST_F(DisplayPictureTest, CentredWithoutSizingLeavesTheWindowWhereItIs) {
  CDialog window(130);
  window.Create(130);
  window.MoveWindow(30, 40, 600, 400);
  ASSERT_TRUE(Load(area_testing::Plain24(320, 240, kPictureColour).Bytes()));
  RECT drawn;
  {
    CClientDC context(&window);
    DrawPictureCentred(context, window, drawn, false);
  }
  RECT place;
  window.GetWindowRect(&place);
  EXPECT_EQ(place.left, 30);
  EXPECT_EQ(place.right - place.left, 600);
  EXPECT_EQ(place.bottom - place.top, 400);
  // Still the position for a window 490 wide. The middle of this one would give 300 - 160 = 140,
  // so the layout doesn't follow the actual width.
  EXPECT_EQ(drawn.left, 85);
  EXPECT_EQ(area_testing::Shown(*window.widget()).pixel(85, 50), kPictureColour);
}

// This layout reports a rectangle that starts at 0, 0 although it draws at 10, 30. Code that needs
// the place on the window has to add that offset itself.
TEST_F(DisplayPictureTest, TopLeftDrawsAt10And30AndGivesOnlyTheSize) {
  CDialog window(135);
  window.Create(135);
  window.MoveWindow(0, 0, 300, 300);
  ASSERT_TRUE(Load(area_testing::Plain24(160, 120, kPictureColour).Bytes()));
  RECT drawn;
  {
    CClientDC context(&window);
    DrawPictureTopLeft(context, drawn);
  }
  EXPECT_EQ(drawn.left, 0);
  EXPECT_EQ(drawn.top, 0);
  EXPECT_EQ(drawn.right, 160);
  EXPECT_EQ(drawn.bottom, 120);
  const QImage shown = area_testing::Shown(*window.widget());
  const QRgb background = area_testing::Background(*window.widget());
  // Clear of the OK button in the top-left corner.
  EXPECT_EQ(shown.pixel(150, 30), kPictureColour);
  EXPECT_EQ(shown.pixel(150, 29), background);
  EXPECT_EQ(shown.pixel(10, 100), kPictureColour);
  EXPECT_EQ(shown.pixel(9, 100), background);
  // The picture covers columns 10 to 169 and rows 30 to 149, so this is its last pixel; the next
  // column and the next row must be background.
  EXPECT_EQ(shown.pixel(169, 149), kPictureColour);
  EXPECT_EQ(shown.pixel(170, 149), background);
  EXPECT_EQ(shown.pixel(169, 150), background);
}

}  // namespace
