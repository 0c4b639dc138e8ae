#include "detect/FrameComparison.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "detect/FrameFile.h"
#include "settings/DetectorSettings.h"

namespace {

constexpr float kNoResult = -1.0f;

// BITMAPINFOHEADER fields, at their offsets from the start of the info header.
constexpr std::size_t kInfoSizeOffset = 0;     // biSize: the colour table follows the header
constexpr std::size_t kWidthOffset = 4;        // biWidth
constexpr std::size_t kHeightOffset = 8;       // biHeight: positive for bottom-up rows
constexpr std::size_t kPlanesOffset = 12;      // biPlanes
constexpr std::size_t kBitCountOffset = 14;    // biBitCount
constexpr std::size_t kCompressionOffset = 16; // biCompression: 0 is uncompressed
constexpr std::size_t kColoursUsedOffset = 32; // biClrUsed: 0 means all 2^biBitCount colours
constexpr std::size_t kFieldsEnd = 36;
constexpr std::uint64_t kColourEntrySize = 4;  // RGBQUAD

std::uint32_t ReadLittleEndian(std::span<const BYTE> bytes, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

// What the reference frame's info header says about both frames.
struct FrameLayout {
  std::int16_t width = 0;   // low 16 bits of biWidth
  std::int16_t height = 0;  // low 16 bits of biHeight
  std::uint32_t planes = 0;
  std::uint32_t compression = 0;
  int bytesPerPixel = 0;
  std::uint64_t pixelArrayStart = 0;
  std::uint64_t rowSize = 0;  // padded to 4 bytes; 0 without columns
};

std::optional<FrameLayout> ReadFrameLayout(std::span<const BYTE> block) {
  if (block.size() < kFieldsEnd) return std::nullopt;
  FrameLayout layout;
  layout.width = static_cast<std::int16_t>(ReadLittleEndian(block, kWidthOffset, 2));
  layout.height = static_cast<std::int16_t>(ReadLittleEndian(block, kHeightOffset, 2));
  layout.planes = ReadLittleEndian(block, kPlanesOffset, 2);
  layout.compression = ReadLittleEndian(block, kCompressionOffset, 4);
  const std::uint32_t bitCount = ReadLittleEndian(block, kBitCountOffset, 2);
  // 15 and 16 bits are both 2 bytes; fewer than 8 bits give 0.
  layout.bytesPerPixel = static_cast<int>((bitCount + 1) / 8);
  std::uint64_t colours = ReadLittleEndian(block, kColoursUsedOffset, 4);
  if (colours == 0 && bitCount <= 8) colours = std::uint64_t{1} << bitCount;
  layout.pixelArrayStart = ReadLittleEndian(block, kInfoSizeOffset, 4) + colours * kColourEntrySize;
  if (layout.width > 0) {
    const auto pixelBytes = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bytesPerPixel);
    layout.rowSize = (pixelBytes + 3) / 4 * 4;
  }
  return layout;
}

unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// A pixel's difference is the sum of its byte or field distances divided by this, rounded down.
template <int kBytesPerPixel>
constexpr unsigned kDivisor = kBytesPerPixel == 2 ? 3 : kBytesPerPixel;

template <int kBytesPerPixel>
unsigned DistanceSum(const BYTE* reference, const BYTE* current) {
  static_assert(kBytesPerPixel >= 1 && kBytesPerPixel <= 4);
  if constexpr (kBytesPerPixel == 2) {
    // 16-bit little-endian words of 5, 6 and 5 bits.
    const unsigned a = reference[0] | (reference[1] << 8);
    const unsigned b = current[0] | (current[1] << 8);
    return Distance(a >> 11, b >> 11) + Distance((a >> 5) & 0x3F, (b >> 5) & 0x3F) + Distance(a & 0x1F, b & 0x1F);
  } else {
    unsigned sum = 0;
    for (int i = 0; i < kBytesPerPixel; ++i) sum += Distance(reference[i], current[i]);
    return sum;
  }
}

// The colour difference of one pixel, for the sizes whose bytes are read.
template <int kBytesPerPixel>
unsigned PixelDifferenceOf(const BYTE* reference, const BYTE* current) {
  return DistanceSum<kBytesPerPixel>(reference, current) / kDivisor<kBytesPerPixel>;
}

constexpr bool ReadsPixelBytes(int bytesPerPixel) { return bytesPerPixel >= 1 && bytesPerPixel <= 4; }

// The walk reads up to the last pixel of the top picture row, which is stored last; the
// current frame is taken to have the reference frame's layout, so both must reach that far.
bool HoldsPixels(std::span<const BYTE> block, const FrameLayout& layout) {
  if (!ReadsPixelBytes(layout.bytesPerPixel)) return true;
  const auto rows = static_cast<std::uint64_t>(layout.height);
  const auto lastRowBytes = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bytesPerPixel);
  return layout.pixelArrayStart + (rows - 1) * layout.rowSize + lastRowBytes <= block.size();
}

struct PixelCounts {
  std::int32_t tested = 0;
  std::int32_t changed = 0;
};

// Rows are walked in pieces of this many pixels, whose intermediate values stay in the first
// level cache and whose counts fit 16 bits.
constexpr std::size_t kPiecePixels = 256;

// The distance sums of `count` pixels. Byte distances are taken first, over the bytes as they
// lie, so that the compiler can vectorise both loops; 16-bit pixels are not split into bytes.
template <int kBytesPerPixel>
[[gnu::always_inline]] inline void DistanceSums(const BYTE* reference, const BYTE* current, std::size_t count,
                                                std::uint16_t* sums) {
  if constexpr (kBytesPerPixel == 2) {
    for (std::size_t p = 0; p < count; ++p)
      sums[p] = static_cast<std::uint16_t>(DistanceSum<2>(reference + 2 * p, current + 2 * p));
  } else {
    BYTE distances[kPiecePixels * kBytesPerPixel];
    for (std::size_t i = 0; i < count * kBytesPerPixel; ++i)
      distances[i] = static_cast<BYTE>(reference[i] > current[i] ? reference[i] - current[i] : current[i] - reference[i]);
    for (std::size_t p = 0; p < count; ++p) {
      std::uint16_t sum = 0;
      for (int i = 0; i < kBytesPerPixel; ++i) sum += distances[p * kBytesPerPixel + i];
      sums[p] = sum;
    }
  }
}

// Picture row r is stored row height - 1 - r; every row starts at its padded position. The
// difference (sum / divisor, rounded down) exceeds T exactly when the sum reaches
// divisor * (T + 1); it never exceeds 255, so its low byte is the difference itself.
template <int kBytesPerPixel>
[[gnu::always_inline]] inline PixelCounts CountChangedPixels(std::span<const BYTE> reference,
                                                             std::span<const BYTE> current,
                                                             const FrameLayout& layout, const BYTE* cells,
                                                             BYTE threshold) {
  const auto changedSum = static_cast<std::uint16_t>(kDivisor<kBytesPerPixel> * (threshold + 1u));
  const BYTE* referencePixels = reference.data() + layout.pixelArrayStart;
  const BYTE* currentPixels = current.data() + layout.pixelArrayStart;
  const auto width = static_cast<std::size_t>(layout.width);
  const auto height = static_cast<std::size_t>(layout.height);
  PixelCounts counts;
  std::uint16_t sums[kPiecePixels];
  // Stored rows in memory order: the frames are the larger blocks, and the order of the walk
  // does not change the counts.
  for (std::size_t storedRow = 0; storedRow < height; ++storedRow) {
    const std::size_t row = height - 1 - storedRow;
    const std::size_t stored = storedRow * layout.rowSize;
    for (std::size_t first = 0; first < width; first += kPiecePixels) {
      const std::size_t count = std::min(kPiecePixels, width - first);
      const std::size_t at = stored + first * kBytesPerPixel;
      DistanceSums<kBytesPerPixel>(referencePixels + at, currentPixels + at, count, sums);
      const BYTE* pieceCells = cells + row * width + first;
      std::uint16_t tested = 0;
      std::uint16_t changed = 0;
      for (std::size_t p = 0; p < count; ++p) {
        const bool selected = pieceCells[p] != 0;
        tested += selected;
        changed += selected & (sums[p] >= changedSum);
      }
      counts.tested += tested;
      counts.changed += changed;
    }
  }
  return counts;
}

// Pixels whose size reads no byte differ by that size, each of them.
PixelCounts CountWithoutPixelBytes(const AreaMask& mask, int bytesPerPixel, BYTE threshold) {
  PixelCounts counts;
  const BYTE* cells = mask.cells.get();
  const std::int32_t cellCount = mask.CellCount();
  for (std::int32_t i = 0; i < cellCount; ++i) counts.tested += cells[i] != 0;
  if (static_cast<BYTE>(bytesPerPixel) > threshold) counts.changed = counts.tested;
  return counts;
}

[[gnu::always_inline]] inline PixelCounts CountPixelsOfAnySize(std::span<const BYTE> reference,
                                                                std::span<const BYTE> current,
                                                                const FrameLayout& layout, const AreaMask& mask,
                                                                BYTE threshold) {
  const BYTE* cells = mask.cells.get();
  switch (layout.bytesPerPixel) {
    case 1: return CountChangedPixels<1>(reference, current, layout, cells, threshold);
    case 2: return CountChangedPixels<2>(reference, current, layout, cells, threshold);
    case 3: return CountChangedPixels<3>(reference, current, layout, cells, threshold);
    case 4: return CountChangedPixels<4>(reference, current, layout, cells, threshold);
    default: return CountWithoutPixelBytes(mask, layout.bytesPerPixel, threshold);
  }
}

using PixelWalk = PixelCounts (*)(std::span<const BYTE>, std::span<const BYTE>, const FrameLayout&, const AreaMask&,
                                  BYTE);

PixelCounts CountPixelsBaseline(std::span<const BYTE> reference, std::span<const BYTE> current,
                                const FrameLayout& layout, const AreaMask& mask, BYTE threshold) {
  return CountPixelsOfAnySize(reference, current, layout, mask, threshold);
}

#if defined(__x86_64__)
// AVX2 takes three-byte pixels apart about twice as fast as the baseline's SSE2.
[[gnu::target("avx2")]] PixelCounts CountPixelsAvx2(std::span<const BYTE> reference, std::span<const BYTE> current,
                                                    const FrameLayout& layout, const AreaMask& mask,
                                                    BYTE threshold) {
  return CountPixelsOfAnySize(reference, current, layout, mask, threshold);
}
#endif

// Chosen at the first comparison, not by a loader resolver: those run before a sanitizer's
// runtime is ready.
PixelWalk ChosenWalk() {
#if defined(__x86_64__)
  static const PixelWalk walk = __builtin_cpu_supports("avx2") ? CountPixelsAvx2 : CountPixelsBaseline;
  return walk;
#else
  return CountPixelsBaseline;
#endif
}

}  // namespace

int PixelDifference(const BYTE* reference, const BYTE* current, int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return static_cast<int>(PixelDifferenceOf<1>(reference, current));
    case 2: return static_cast<int>(PixelDifferenceOf<2>(reference, current));
    case 3: return static_cast<int>(PixelDifferenceOf<3>(reference, current));
    case 4: return static_cast<int>(PixelDifferenceOf<4>(reference, current));
    default: return bytesPerPixel;
  }
}

float CompareFrameBlocks(std::span<const BYTE> reference, std::span<const BYTE> current, const AreaMask& mask,
                         BYTE threshold) {
  const std::optional<FrameLayout> layout = ReadFrameLayout(reference);
  if (!layout) return kNoResult;
  if (layout->width != mask.width || layout->height != mask.height || layout->compression != 0) return kNoResult;
  // Rows 0 to height - 1 and columns 0 to width - 1: nothing to walk unless both are positive.
  if (layout->planes != 1 || layout->width <= 0 || layout->height <= 0 || !mask.cells) return kNoResult;
  if (!HoldsPixels(reference, *layout) || !HoldsPixels(current, *layout)) return kNoResult;

  const PixelCounts counts = ChosenWalk()(reference, current, *layout, mask, threshold);
  if (counts.tested == 0) return kNoResult;
  return static_cast<float>(static_cast<double>(counts.changed) / counts.tested * 100.0);
}

float CompareFrames() {
  // The setting is signed 16-bit; only its low byte is the threshold.
  const auto threshold = static_cast<BYTE>(detectorSettings.colorDiffThreshold);
  const std::optional<FrameBlock> reference = ReadFrameFile("START.BMP");
  if (!reference) return kNoResult;
  const std::optional<FrameBlock> current = ReadFrameFile("AKT.BMP");
  if (!current) return kNoResult;
  return CompareFrameBlocks(reference->View(), current->View(), areaMask, threshold);
}
