/*
 * Checks how the global areaMask is created, saved to MASK.BIN, loaded back and counted. The
 * expected files are built byte by byte, independently of the code under test: a signed 16-bit
 * width and height, low byte first, then one byte per cell. Each fixture test starts from an empty
 * mask in a temporary working directory, so the relative file name stays inside it. Tests put a
 * mask in memory or a file on disk, call one operation, then compare both sides.
 */
#include "area/AreaMask.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

constexpr char kMaskFile[] = "MASK.BIN";

Bytes LittleEndian16(std::int16_t value) {
  // Through the unsigned type a negative side becomes its two's complement bytes: -1 gives FF FF,
  // 320 (0x0140) gives 40 01.
  const auto raw = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8)};
}

// The cells are not checked against width times height, so tests can build files that are too
// short, too long or have impossible sizes.
Bytes MaskFile(std::int16_t width, std::int16_t height, const Bytes& cells) {
  Bytes bytes = LittleEndian16(width);
  Append(bytes, LittleEndian16(height));
  Append(bytes, cells);
  return bytes;
}

// Needs cells allocated for CellCount() bytes; the copy takes its length from the sides, not from
// the array.
Bytes Cells(const AreaMask& mask) {
  return Bytes(mask.cells.get(), mask.cells.get() + mask.CellCount());
}

class AreaMaskTest : public ::testing::Test {
 protected:
  // areaMask is a global shared by all tests, so it is emptied before and after each one.
  void SetUp() override { areaMask = AreaMask{}; }
  void TearDown() override { areaMask = AreaMask{}; }

  // A mask in memory that a failed operation must not disturb, or a good one must replace.
  static void MakeMaskInMemory() {
    // Neither the 2 x 2 size nor the four selected cells match what the loading tests expect, so a
    // leftover shows up.
    areaMask.width = 2;
    areaMask.height = 2;
    areaMask.cells.reset(new BYTE[4]{1, 1, 1, 1});
  }

  TemporaryWorkingDirectory folder_;
};

TEST_F(AreaMaskTest, StartsWithoutCells) {
  const AreaMask fresh;
  EXPECT_EQ(fresh.width, 0);
  EXPECT_EQ(fresh.height, 0);
  EXPECT_EQ(fresh.cells, nullptr);
  // This counts in the global mask, which SetUp emptied, not in the local one.
  EXPECT_EQ(CountSelectedCells(), 0);
}

TEST_F(AreaMaskTest, CreatedMaskOfACameraSizeIsSavedUnselected) {
  CreateAreaMaskOfSize(320, 240);

  EXPECT_EQ(areaMask.width, 320);
  EXPECT_EQ(areaMask.height, 240);
  EXPECT_EQ(CountSelectedCells(), 0);
  const Bytes file = ReadFileBytes(kMaskFile);
  // 4 header bytes plus 320 * 240 = 76800 cells.
  ASSERT_EQ(file.size(), 76804u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x40, 0x01, 0xF0, 0x00}));
  EXPECT_EQ(Bytes(file.begin() + 4, file.end()), Bytes(76800, 0));
}

TEST_F(AreaMaskTest, WithoutADeviceTheCreatedMaskHasNoCellsAndAFourByteFile) {
  MakeMaskInMemory();

  CreateAreaMask();  // no capture device connected: the picture size is 0 x 0

  EXPECT_EQ(areaMask.width, 0);
  EXPECT_EQ(areaMask.height, 0);
  // Creating a mask allocates even for zero cells, unlike the null pointer of a fresh AreaMask.
  EXPECT_NE(areaMask.cells, nullptr);
  EXPECT_EQ(areaMask.CellCount(), 0);
  EXPECT_EQ(CountSelectedCells(), 0);
  EXPECT_EQ(ReadFileBytes(kMaskFile), (Bytes{0, 0, 0, 0}));
}

TEST_F(AreaMaskTest, SavedCellsFollowRowsFromTheTopAndLoadBack) {
  CreateAreaMaskOfSize(5, 3);
  areaMask.cells[0 * 5 + 0] = 1;
  // A cell's index is row * width + column, here 1 * 5 + 2 = 7, the eighth byte after the header.
  areaMask.cells[1 * 5 + 2] = 1;  // row 1, column 2
  areaMask.cells[2 * 5 + 4] = 7;  // the last cell keeps the value it has
  SaveAreaMask();

  EXPECT_EQ(ReadFileBytes(kMaskFile), MaskFile(5, 3, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7}));

  // Emptied first, so that the values compared below can only come from the file.
  areaMask = AreaMask{};
  LoadAreaMask();
  EXPECT_EQ(areaMask.width, 5);
  EXPECT_EQ(areaMask.height, 3);
  EXPECT_EQ(Cells(areaMask), (Bytes{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(CountSelectedCells(), 3);
}

TEST_F(AreaMaskTest, LoadKeepsAStoredSizeOtherThanTheDevices) {
  // The device delivers 0 x 0 here; the file's size wins all the same.
  WriteFileBytes(kMaskFile, MaskFile(3, 2, {0, 1, 2, 0, 255, 0}));

  LoadAreaMask();

  EXPECT_EQ(areaMask.width, 3);
  EXPECT_EQ(areaMask.height, 2);
  EXPECT_EQ(Cells(areaMask), (Bytes{0, 1, 2, 0, 255, 0}));
  EXPECT_EQ(CountSelectedCells(), 3);  // every nonzero value is selected
}

TEST_F(AreaMaskTest, CellsMissingAtTheEndOfTheFileAreUnselected) {
  MakeMaskInMemory();
  // The header promises 4 * 2 = 8 cells but three follow; the other five must read as 0, not as
  // the ones left in memory.
  const Bytes shortFile = MaskFile(4, 2, {9, 9, 9});
  WriteFileBytes(kMaskFile, shortFile);

  LoadAreaMask();

  EXPECT_EQ(areaMask.width, 4);
  EXPECT_EQ(areaMask.height, 2);
  EXPECT_EQ(Cells(areaMask), (Bytes{9, 9, 9, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ReadFileBytes(kMaskFile), shortFile);  // loading never writes
}

TEST_F(AreaMaskTest, SurplusAfterTheCellsIsIgnored) {
  WriteFileBytes(kMaskFile, MaskFile(2, 1, {1, 0, 1, 1, 1}));

  LoadAreaMask();

  EXPECT_EQ(Cells(areaMask), (Bytes{1, 0}));
  EXPECT_EQ(CountSelectedCells(), 1);
}

TEST_F(AreaMaskTest, ASideOfZeroGivesAMaskWithoutCellsThatKeepsItsSize) {
  WriteFileBytes(kMaskFile, MaskFile(0, 7, {1, 1, 1}));

  LoadAreaMask();
  EXPECT_EQ(areaMask.width, 0);
  EXPECT_EQ(areaMask.height, 7);
  EXPECT_EQ(CountSelectedCells(), 0);

  SaveAreaMask();
  // Only the header is written back: the height 7 survives and the three surplus bytes are gone.
  EXPECT_EQ(ReadFileBytes(kMaskFile), (Bytes{0x00, 0x00, 0x07, 0x00}));
}

TEST_F(AreaMaskTest, TheLargestCameraPictureIsAccepted) {
  // The sides announce 67108864 cells while the file holds one, so the rest count as unselected.
  WriteFileBytes(kMaskFile, MaskFile(8192, 8192, {1}));

  LoadAreaMask();

  EXPECT_EQ(areaMask.width, 8192);
  EXPECT_EQ(areaMask.height, 8192);
  EXPECT_EQ(CountSelectedCells(), 1);
}

// Each of these files stands for no mask: the load makes a new one of the device's size
// (0 x 0 here) and saves it over the file.
TEST_F(AreaMaskTest, AFileThatCannotBeAMaskIsReplacedByANewOne) {
  struct Case {
    const char* what;
    bool exists;
    Bytes file;
  };
  // Each side has to be checked by itself: -2 * -3 = 6 matches the six cells given, so a test of
  // the product alone would accept that file.
  const std::vector<Case> cases = {
      {"missing", false, {}},
      {"empty", true, {}},
      {"half a width", true, {0x02}},
      {"no complete height", true, {0x02, 0x00, 0x02}},
      {"negative width", true, MaskFile(-1, 2, {1, 1})},
      {"negative height", true, MaskFile(2, -5, {1, 1})},
      {"both negative, positive product", true, MaskFile(-2, -3, {1, 1, 1, 1, 1, 1})},
      {"one row more than any camera", true, MaskFile(8192, 8193, {1})},
      {"largest header", true, MaskFile(32767, 32767, {1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one folder, and each load leaves a new file behind that the "missing" case
    // or a later one must not find.
    std::filesystem::remove(kMaskFile);
    if (c.exists) WriteFileBytes(kMaskFile, c.file);
    MakeMaskInMemory();

    LoadAreaMask();

    EXPECT_EQ(areaMask.width, 0);
    EXPECT_EQ(areaMask.height, 0);
    EXPECT_EQ(CountSelectedCells(), 0);
    EXPECT_EQ(ReadFileBytes(kMaskFile), (Bytes{0, 0, 0, 0}));
  }
}

TEST_F(AreaMaskTest, SaveReplacesALongerFileWholeAndLeavesNothingBeside) {
  WriteFileBytes(kMaskFile, Bytes(100, 0xAA));
  MakeMaskInMemory();

  SaveAreaMask();

  EXPECT_EQ(ReadFileBytes(kMaskFile), MaskFile(2, 2, {1, 1, 1, 1}));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    names.push_back(entry.path().filename().string());
  // A temporary file left over from saving would appear in this list.
  EXPECT_EQ(names, std::vector<std::string>{kMaskFile});
}

TEST_F(AreaMaskTest, AReadOnlyFileIsNeitherWrittenNorReported) {
  const Bytes old = MaskFile(1, 1, {0});
  WriteFileBytes(kMaskFile, old);
  ASSERT_EQ(::chmod(kMaskFile, 0444), 0);
  MakeMaskInMemory();

  SaveAreaMask();
  // Creating also saves, so this is a second attempt to write the read-only file.
  CreateAreaMaskOfSize(3, 3);

  EXPECT_EQ(ReadFileBytes(kMaskFile), old);
  EXPECT_EQ(areaMask.width, 3);  // the mask in memory is the new one all the same
  EXPECT_EQ(areaMask.height, 3);
}

TEST_F(AreaMaskTest, CountsTheSelectedCellsOfAFullMask) {
  CreateAreaMaskOfSize(160, 120);
  for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;

  EXPECT_EQ(CountSelectedCells(), 19200);
}

TEST_F(AreaMaskTest, CellCountIsTheSignedProductOrZero) {
  struct Case {
    std::int16_t width;
    std::int16_t height;
    std::int32_t count;
  };
  // Two negative sides give a positive product, -3 * -4 = 12, while a negative product becomes 0.
  // The largest sides still fit 32 bits.
  for (const Case& c : std::vector<Case>{{320, 240, 76800}, {0, 5, 0}, {-3, 4, 0}, {-3, -4, 12},
                                         {32767, 32767, 1073676289}, {-32768, 1, 0}}) {
    // Only the sides are set and no cells are allocated, so even the largest case costs no memory.
    AreaMask mask;
    mask.width = c.width;
    mask.height = c.height;
    EXPECT_EQ(mask.CellCount(), c.count) << c.width << " x " << c.height;
  }
}

}  // namespace
