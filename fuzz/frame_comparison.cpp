// Seeds: frame-pairs
// "START.BMP" and "AKT.BMP" from anywhere, in memory and as files: no read outside either
// block, the same result from the files as from the blocks, -1 or 0 to 100, and the best and
// the baseline vector walk giving what a plain per-pixel walk gives; the detector options'
// comparison of the same files giving the same with show_changes alone, and -1 or 0 to 100
// with every option on.
//
// Input: threshold (1 byte), cell pattern (1 byte), length of the reference block (2 bytes,
// little-endian), the reference block, the current block. Both blocks start at the info
// header. The mask takes its size from the reference header, so that most inputs are walked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "WorkFiles.h"
#include "area/AreaMask.h"
#include "detect/ChangeMeasurement.h"
#include "detect/FrameComparison.h"
#include "settings/DetectorSettings.h"

namespace {

// The mask is walked whatever the pixel size; this keeps one input fast.
constexpr std::int32_t kLargestMask = 1 << 16;
constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER

std::uint32_t LittleEndian(std::span<const BYTE> bytes, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

// Cell i is selected when bit i % 8 of the pattern is set.
AreaMask MaskFittingTheHeader(std::span<const BYTE> reference, BYTE pattern) {
  AreaMask mask;
  if (reference.size() < 10) return mask;
  mask.width = static_cast<std::int16_t>(LittleEndian(reference, 4, 2));
  mask.height = static_cast<std::int16_t>(LittleEndian(reference, 8, 2));
  if (mask.CellCount() > kLargestMask) return AreaMask{};
  mask.cells.reset(new BYTE[static_cast<std::size_t>(mask.CellCount())]);
  for (std::int32_t i = 0; i < mask.CellCount(); ++i)
    mask.cells[i] = pattern >> (i % 8) & 1;
  return mask;
}

// The comparison cell by cell, for frames the real one has walked (and so bounds-checked).
float PlainWalk(std::span<const BYTE> reference, std::span<const BYTE> current, const AreaMask& mask,
                BYTE threshold) {
  const std::uint32_t bitCount = LittleEndian(reference, 14, 2);
  const int bytesPerPixel = static_cast<int>((bitCount + 1) / 8);
  std::uint64_t colours = LittleEndian(reference, 32, 4);
  if (colours == 0 && bitCount <= 8) colours = std::uint64_t{1} << bitCount;
  const std::uint64_t start = LittleEndian(reference, 0, 4) + 4 * colours;
  const std::uint64_t rowSize = (std::uint64_t(mask.width) * bytesPerPixel + 3) / 4 * 4;
  std::int32_t tested = 0;
  std::int32_t changed = 0;
  for (int row = 0; row < mask.height; ++row) {
    for (int column = 0; column < mask.width; ++column) {
      if (mask.cells[row * mask.width + column] == 0) continue;
      ++tested;
      const std::uint64_t at = start + (mask.height - 1 - row) * rowSize + std::uint64_t(column) * bytesPerPixel;
      const bool readsBytes = bytesPerPixel >= 1 && bytesPerPixel <= 4;
      const int difference = PixelDifference(readsBytes ? reference.data() + at : nullptr,
                                             readsBytes ? current.data() + at : nullptr, bytesPerPixel);
      changed += static_cast<BYTE>(difference) > threshold;
    }
  }
  return static_cast<float>(static_cast<double>(changed) / tested * 100.0);
}

// A BMP file around a block: its file header holds nothing but "BM".
void WriteFrameFile(const char* name, std::span<const BYTE> block) {
  std::vector<BYTE> file(kFileHeaderSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  file.insert(file.end(), block.begin(), block.end());
  WriteWorkFile(name, file.data(), file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const BYTE threshold = data[0];
  const BYTE pattern = data[1];
  const std::size_t referenceSize = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  // Each block in an allocation of its own size, so that a read past its end is caught.
  const std::vector<BYTE> referenceBytes(data + 4, data + 4 + referenceSize);
  const std::vector<BYTE> currentBytes(data + 4 + referenceSize, data + size);
  const std::span<const BYTE> reference(referenceBytes);
  const std::span<const BYTE> current(currentBytes);
  areaMask = MaskFittingTheHeader(reference, pattern);

  const float result = CompareFrameBlocks(reference, current, areaMask, threshold);

  // The files hold the same blocks, read a few rows at a time.
  const InWorkFolder folder;
  WriteFrameFile("START.BMP", reference);
  WriteFrameFile("AKT.BMP", current);
  detectorSettings.colorDiffThreshold = threshold;
  if (CompareFrames() != result) std::abort();
  DetectorOptions show;
  show.showChanges = true;
  if (changeMeter.Measure(show, areaMask, threshold, 2.0f).difference != result) std::abort();
  const DetectorOptions every{true, 3, 1, true, 0, 0, 0};
  const float withOptions = changeMeter.Measure(every, areaMask, threshold, 2.0f).difference;
  if (!(withOptions == -1.0f || (withOptions >= 0.0f && withOptions <= 100.0f))) std::abort();
  if ((withOptions == -1.0f) != (result == -1.0f)) std::abort();

  if (result == -1.0f) return 0;
  if (!(result >= 0.0f && result <= 100.0f)) std::abort();
  if (result != PlainWalk(reference, current, areaMask, threshold)) std::abort();
  if (CompareFrameBlocks(reference, current, areaMask, threshold, VectorWalk::kBaseline) != result) std::abort();
  return 0;
}
