#include "area/AreaMask.h"

#include <algorithm>
#include <new>
#include <utility>

#include "capture/VideoCapture.h"
#include "platform/files/Archive.h"
#include "platform/files/File.h"
#include "platform/files/ReplacingFile.h"

AreaMask areaMask;

namespace {

constexpr char kMaskFileName[] = "MASK.BIN";

// No camera delivers more; a header announcing more is damage, not a picture.
constexpr std::int32_t kLargestCellCount = 8192 * 8192;

// Null when the memory is not there.
std::unique_ptr<BYTE[]> AllocateUnselectedCells(std::int32_t count) {
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[static_cast<std::size_t>(count)]());
}

// "MASK.BIN": width and height as signed 16-bit little-endian numbers, then the cells row
// after row from the top. False for a file that cannot stand for a mask.
bool ReadMaskFile(AreaMask& mask) {
  CFile file;
  if (!file.Open(kMaskFileName, CFile::modeRead)) return false;
  CArchive archive(&file, CArchive::load);
  if (!archive.ReadInt16(mask.width) || !archive.ReadInt16(mask.height)) return false;
  if (mask.width < 0 || mask.height < 0 || mask.CellCount() > kLargestCellCount) return false;

  const std::int32_t count = mask.CellCount();
  mask.cells = AllocateUnselectedCells(count);
  if (!mask.cells) return false;
  // A file that ends early leaves its missing cells unselected; a longer one has its surplus
  // ignored.
  const auto available =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), archive.BytesRemaining()));
  (void)archive.ReadBytes(mask.cells.get(), available);
  return true;
}

}  // namespace

std::int32_t AreaMask::CellCount() const {
  const std::int32_t product = std::int32_t{width} * std::int32_t{height};
  return product > 0 ? product : 0;
}

void SaveAreaMask() {
  ReplacingFile file(kMaskFileName);
  if (!file.Open()) return;
  CArchive archive(&file.File(), CArchive::store);
  const std::int32_t count = areaMask.CellCount();
  if (!archive.WriteInt16(areaMask.width) || !archive.WriteInt16(areaMask.height)) return;
  if (count > 0 && !archive.WriteBytes(areaMask.cells.get(), static_cast<std::size_t>(count))) return;
  // Without the commit the new file is dropped and the old one stays whole.
  if (!archive.Close()) return;
  (void)file.Commit();
}

void LoadAreaMask() {
  AreaMask loaded;
  if (!ReadMaskFile(loaded)) {
    CreateAreaMask();
    return;
  }
  areaMask = std::move(loaded);
}

void CreateAreaMask() { CreateAreaMaskOfSize(videoCapture.GetVideoWidth(), videoCapture.GetVideoHeight()); }

void CreateAreaMaskOfSize(std::int16_t width, std::int16_t height) {
  ClearAreaMask(width, height);
  SaveAreaMask();
}

void ClearAreaMask(std::int16_t width, std::int16_t height) {
  areaMask.cells.reset();
  areaMask.width = width;
  areaMask.height = height;
  areaMask.cells = AllocateUnselectedCells(areaMask.CellCount());
  // Without memory for the cells the mask stays consistent by having none to walk.
  if (!areaMask.cells) areaMask.width = areaMask.height = 0;
}

std::int32_t CountSelectedCells() {
  if (!areaMask.cells) return 0;
  const BYTE* cells = areaMask.cells.get();
  return static_cast<std::int32_t>(
      std::count_if(cells, cells + areaMask.CellCount(), [](BYTE cell) { return cell != 0; }));
}
