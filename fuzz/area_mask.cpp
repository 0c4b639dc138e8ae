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

// Larger masks are still loaded, but neither counted nor written back: that would only slow
// the search down.
constexpr std::int32_t kLargestRoundTrip = 1 << 20;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InWorkFolder folder;
  // A mask in memory that a refused file must replace.
  CreateAreaMaskOfSize(2, 2);
  std::fill_n(areaMask.cells.get(), 4, BYTE{1});
  WriteWorkFile(kMaskFile, data, size);

  LoadAreaMask();

  const std::int32_t count = areaMask.CellCount();
  Require(count == 0 || areaMask.cells != nullptr);
  if (count > kLargestRoundTrip) {
    // Its last cell must be there all the same.
    [[maybe_unused]] volatile BYTE last = areaMask.cells[count - 1];
    return 0;
  }
  Require(CountSelectedCells() <= count);

  SaveAreaMask();
  const std::vector<std::uint8_t> saved = ReadWorkFile(kMaskFile);
  Require(saved.size() == 4 + static_cast<std::size_t>(count));
  Require(std::memcmp(saved.data() + 4, areaMask.cells.get(), static_cast<std::size_t>(count)) == 0);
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
