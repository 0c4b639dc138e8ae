// Seeds: masks
// "MASK.BIN" from anywhere: the load must survive it and leave a consistent mask, whose save
// gives back the header it kept and the cells the file supplied.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WorkFiles.h"
#include "area/AreaMask.h"

namespace {

constexpr char kMaskFile[] = "MASK.BIN";

// A header of up to 8192 x 8192 cells is taken: allocating and clearing that much on every
// such input would make the search a hundred times slower, and the size is the only
// difference, so those headers stop here. The refused headers above it are cheap and run.
constexpr std::int32_t kLargestMaskTried = 1 << 17;
constexpr std::int32_t kLargestMaskTaken = 8192 * 8192;

std::int32_t AnnouncedCells(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto width = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const auto height = static_cast<std::int16_t>(data[2] | data[3] << 8);
  return std::int32_t{width} * height;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int32_t announced = AnnouncedCells(data, size);
  if (announced > kLargestMaskTried && announced <= kLargestMaskTaken) return -1;  // not kept

  const InWorkFolder folder;
  // A mask in memory that a refused file must replace.
  areaMask.width = 2;
  areaMask.height = 2;
  areaMask.cells.reset(new BYTE[4]{1, 1, 1, 1});
  WriteWorkFile(kMaskFile, data, size);

  LoadAreaMask();

  const std::int32_t count = areaMask.CellCount();
  Require(count == 0 || areaMask.cells != nullptr);
  Require(CountSelectedCells() <= count);  // reads every cell

  SaveAreaMask();
  const std::vector<std::uint8_t> saved = ReadWorkFile(kMaskFile);
  Require(saved.size() == 4 + static_cast<std::size_t>(count));
  Require(count == 0 || std::memcmp(saved.data() + 4, areaMask.cells.get(), static_cast<std::size_t>(count)) == 0);
  const bool keptTheFile = size >= 4 && std::memcmp(saved.data(), data, 4) == 0;
  if (keptTheFile) {
    // The cells the file holds, then unselected ones for those it lacks.
    const std::size_t supplied = std::min(size - 4, static_cast<std::size_t>(count));
    Require(std::memcmp(saved.data() + 4, data + 4, supplied) == 0);
    Require(std::all_of(saved.begin() + 4 + static_cast<std::ptrdiff_t>(supplied), saved.end(),
                        [](std::uint8_t cell) { return cell == 0; }));
  } else {
    Require(count == 0);  // a refused file gives the device's size, 0 x 0 without a device
  }
  return 0;
}
