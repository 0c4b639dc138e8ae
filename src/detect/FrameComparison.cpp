#include "detect/FrameComparison.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "detect/FrameFileWindow.h"
#include "detect/ThreeByteStepsAvx2.h"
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
std::uint64_t LastRowBytes(const FrameLayout& layout) {
  return static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bytesPerPixel);
}

bool HoldsPixels(std::uint64_t blockSize, const FrameLayout& layout) {
  if (!ReadsPixelBytes(layout.bytesPerPixel)) return true;
  const auto rows = static_cast<std::uint64_t>(layout.height);
  return layout.pixelArrayStart + (rows - 1) * layout.rowSize + LastRowBytes(layout) <= blockSize;
}

// What both comparisons check before they read a pixel.
bool Walkable(const FrameLayout& layout, const AreaMask& mask, std::uint64_t referenceSize,
              std::uint64_t currentSize) {
  if (layout.width != mask.width || layout.height != mask.height || layout.compression != 0) return false;
  // Rows 0 to height - 1 and columns 0 to width - 1: nothing to walk unless both are positive.
  if (layout.planes != 1 || layout.width <= 0 || layout.height <= 0 || !mask.cells) return false;
  return HoldsPixels(referenceSize, layout) && HoldsPixels(currentSize, layout);
}

float ShareOf(const PixelCounts& counts) {
  if (counts.tested == 0) return kNoResult;
  return static_cast<float>(static_cast<double>(counts.changed) / counts.tested * 100.0);
}

// Rows are walked in pieces of this many pixels, whose counts fit the vector walks' byte and
// 16-bit counters.
constexpr std::size_t kPiecePixels = 256;

// The per-pixel rule over `count` pixels: the difference (sum / divisor, rounded down) exceeds
// T exactly when the sum reaches divisor * (T + 1). It never exceeds 255, so its low byte is
// the difference itself.
template <int kBytesPerPixel>
[[gnu::always_inline]] inline void CountPixelByPixel(const BYTE* reference, const BYTE* current, const BYTE* cells,
                                                     std::size_t count, unsigned changedSum, PixelCounts& counts) {
  std::uint16_t tested = 0;
  std::uint16_t changed = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const bool selected = cells[p] != 0;
    tested += selected;
    changed += selected & (DistanceSum<kBytesPerPixel>(reference + kBytesPerPixel * p,
                                                       current + kBytesPerPixel * p) >= changedSum);
  }
  counts.tested += tested;
  counts.changed += changed;
}

// No vector walk: every pixel goes by the rule.
struct NoVectorSteps {
  static constexpr std::size_t kPixels = 0;
  static void Count(const BYTE*, const BYTE*, const BYTE*, std::size_t, unsigned, PixelCounts&) {}
};

#if defined(__x86_64__)

// Three-byte pixels, 16 of them (48 bytes) at a time, with SSE2 alone. The byte distances are
// widened to 16 bits in memory order; adding each word's two successors puts a pixel's sum in
// the word of its first byte, at byte positions 0, 3, ..., 45, and a table spreads the
// selected cells onto those positions.
struct ThreeByteStepsSse2 {
  static constexpr std::size_t kPixels = 16;

  // Bit p of the index at bit 3p.
  static constexpr std::array<std::uint32_t, 256> kSpread = [] {
    std::array<std::uint32_t, 256> spread{};
    for (unsigned i = 0; i < 256; ++i)
      for (unsigned p = 0; p < 8; ++p) spread[i] |= ((i >> p) & 1u) << (3 * p);
    return spread;
  }();

  static __m128i Distance(const BYTE* reference, const BYTE* current) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current));
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
  }

  // A word and its two successors, the last of which may come from the next vector.
  static __m128i TripleSums(__m128i words, __m128i next) {
    const __m128i first = _mm_or_si128(_mm_srli_si128(words, 2), _mm_slli_si128(next, 14));
    const __m128i second = _mm_or_si128(_mm_srli_si128(words, 4), _mm_slli_si128(next, 12));
    return _mm_add_epi16(words, _mm_add_epi16(first, second));
  }

  static void Count(const BYTE* reference, const BYTE* current, const BYTE* cells, std::size_t steps,
                    unsigned changedSum, PixelCounts& counts) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i unchangedSum = _mm_set1_epi16(static_cast<short>(changedSum - 1));
    std::uint32_t tested = 0;
    std::uint32_t changed = 0;
    for (std::size_t step = 0; step < steps; ++step, reference += 48, current += 48, cells += 16) {
      __m128i words[7];
      for (int i = 0; i < 3; ++i) {
        const __m128i distance = Distance(reference + 16 * i, current + 16 * i);
        words[2 * i] = _mm_unpacklo_epi8(distance, zero);
        words[2 * i + 1] = _mm_unpackhi_epi8(distance, zero);
      }
      words[6] = zero;  // the last pixel ends at the last word
      std::uint64_t changedBytes = 0;
      for (int i = 0; i < 3; ++i) {
        const __m128i low = _mm_cmpgt_epi16(TripleSums(words[2 * i], words[2 * i + 1]), unchangedSum);
        const __m128i high = _mm_cmpgt_epi16(TripleSums(words[2 * i + 1], words[2 * i + 2]), unchangedSum);
        changedBytes |= static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) << (16 * i);
      }
      const __m128i unselected = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)), zero);
      const auto selected = static_cast<unsigned>(~_mm_movemask_epi8(unselected) & 0xFFFF);
      const std::uint64_t selectedBytes =
          kSpread[selected & 0xFF] | static_cast<std::uint64_t>(kSpread[selected >> 8]) << 24;
      tested += static_cast<std::uint32_t>(std::popcount(selected));
      changed += static_cast<std::uint32_t>(std::popcount(changedBytes & selectedBytes));
    }
    counts.tested += static_cast<std::int32_t>(tested);
    counts.changed += static_cast<std::int32_t>(changed);
  }
};

#endif

// Picture row r is stored row height - 1 - r; every row starts at its padded position. Each
// piece goes through the vector steps in one pass and leaves its last pixels to the rule.
template <int kBytesPerPixel, typename VectorSteps>
[[gnu::always_inline]] inline PixelCounts CountChangedPixels(std::span<const BYTE> reference,
                                                             std::span<const BYTE> current,
                                                             const FrameLayout& layout, const BYTE* cells,
                                                             BYTE threshold) {
  static_assert(VectorSteps::kPixels == 0 || kPiecePixels % VectorSteps::kPixels == 0);
  const unsigned changedSum = kDivisor<kBytesPerPixel> * (threshold + 1u);
  const BYTE* referencePixels = reference.data() + layout.pixelArrayStart;
  const BYTE* currentPixels = current.data() + layout.pixelArrayStart;
  const auto width = static_cast<std::size_t>(layout.width);
  const auto height = static_cast<std::size_t>(layout.height);
  PixelCounts counts;
  // Stored rows in memory order: the frames are the larger blocks, and the order of the walk
  // does not change the counts.
  for (std::size_t storedRow = 0; storedRow < height; ++storedRow) {
    const std::size_t row = height - 1 - storedRow;
    const std::size_t stored = storedRow * layout.rowSize;
    for (std::size_t first = 0; first < width; first += kPiecePixels) {
      const std::size_t count = std::min(kPiecePixels, width - first);
      const std::size_t steps = VectorSteps::kPixels == 0 ? 0 : count / VectorSteps::kPixels;
      const std::size_t inSteps = steps * VectorSteps::kPixels;
      const std::size_t at = stored + first * kBytesPerPixel;
      const BYTE* pieceCells = cells + row * width + first;
      VectorSteps::Count(referencePixels + at, currentPixels + at, pieceCells, steps, changedSum, counts);
      const std::size_t rest = at + inSteps * kBytesPerPixel;
      CountPixelByPixel<kBytesPerPixel>(referencePixels + rest, currentPixels + rest, pieceCells + inSteps,
                                        count - inSteps, changedSum, counts);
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

// The sizes whose bytes are read.
template <typename ThreeByteSteps>
[[gnu::always_inline]] inline PixelCounts CountPixelsOfAnySize(std::span<const BYTE> reference,
                                                                std::span<const BYTE> current,
                                                                const FrameLayout& layout, const BYTE* cells,
                                                                BYTE threshold) {
  switch (layout.bytesPerPixel) {
    case 1: return CountChangedPixels<1, NoVectorSteps>(reference, current, layout, cells, threshold);
    case 2: return CountChangedPixels<2, NoVectorSteps>(reference, current, layout, cells, threshold);
    case 3: return CountChangedPixels<3, ThreeByteSteps>(reference, current, layout, cells, threshold);
    default: return CountChangedPixels<4, NoVectorSteps>(reference, current, layout, cells, threshold);
  }
}

using WalkFunction = PixelCounts (*)(std::span<const BYTE>, std::span<const BYTE>, const FrameLayout&, const BYTE*,
                                     BYTE);

#if defined(__x86_64__)

PixelCounts CountPixelsSse2(std::span<const BYTE> reference, std::span<const BYTE> current,
                            const FrameLayout& layout, const BYTE* cells, BYTE threshold) {
  return CountPixelsOfAnySize<ThreeByteStepsSse2>(reference, current, layout, cells, threshold);
}

[[gnu::target("avx2")]] PixelCounts CountPixelsAvx2(std::span<const BYTE> reference, std::span<const BYTE> current,
                                                    const FrameLayout& layout, const BYTE* cells,
                                                    BYTE threshold) {
  return CountPixelsOfAnySize<ThreeByteStepsAvx2>(reference, current, layout, cells, threshold);
}

// The best walk is chosen at the first comparison, not by a loader resolver: those run before
// a sanitizer's runtime is ready.
WalkFunction WalkFor(VectorWalk walk) {
  static const WalkFunction best = __builtin_cpu_supports("avx2") ? CountPixelsAvx2 : CountPixelsSse2;
  return walk == VectorWalk::kBest ? best : CountPixelsSse2;
}

#else

PixelCounts CountPixelsPortably(std::span<const BYTE> reference, std::span<const BYTE> current,
                                const FrameLayout& layout, const BYTE* cells, BYTE threshold) {
  return CountPixelsOfAnySize<NoVectorSteps>(reference, current, layout, cells, threshold);
}

WalkFunction WalkFor(VectorWalk) { return CountPixelsPortably; }

#endif

// The setting is signed 16-bit; only its low byte is the threshold.
BYTE ThresholdSetting() { return static_cast<BYTE>(detectorSettings.colorDiffThreshold); }

// A frame file held in memory as BlockWindow::Open takes a file: the block after the file
// header, nothing when the file does not start with "BM" or is larger than any camera frame.
std::optional<std::span<const BYTE>> BlockOf(std::span<const BYTE> file) {
  if (file.size() < kFrameFileHeaderSize || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  if (file.size() - kFrameFileHeaderSize > kLargestFrameBlock) return std::nullopt;
  return file.subspan(kFrameFileHeaderSize);
}

// The reference frame's layout, read from its file: nothing when the file is too short.
std::optional<FrameLayout> ReadFrameLayout(BlockWindow& reference) {
  return ReadFrameLayout(reference.Bytes(0, static_cast<std::size_t>(std::min<std::uint64_t>(kFieldsEnd,
                                                                                             reference.BlockSize()))));
}

// Stored rows in chunks, as the files hold them; picture row r is stored row height - 1 - r.
// Nothing when a file cannot be read as far as its size said.
std::optional<PixelCounts> CountPixelsInChunks(BlockWindow& reference, BlockWindow& current,
                                               const FrameLayout& layout, const AreaMask& mask, BYTE threshold) {
  const WalkFunction walk = WalkFor(VectorWalk::kBest);
  const auto width = static_cast<std::uint64_t>(layout.width);
  const auto height = static_cast<std::uint64_t>(layout.height);
  const std::uint64_t rowsPerChunk = std::clamp<std::uint64_t>(kFrameChunkBytes / layout.rowSize, 1, height);
  PixelCounts counts;
  for (std::uint64_t first = 0; first < height; first += rowsPerChunk) {
    const std::uint64_t rows = std::min(rowsPerChunk, height - first);
    // The last stored row may lack its padding.
    const auto count = static_cast<std::size_t>((rows - 1) * layout.rowSize +
                                                (first + rows == height ? LastRowBytes(layout) : layout.rowSize));
    const std::uint64_t offset = layout.pixelArrayStart + first * layout.rowSize;
    const std::span<const BYTE> referenceRows = reference.Bytes(offset, count);
    const std::span<const BYTE> currentRows = current.Bytes(offset, count);
    if (referenceRows.size() != count || currentRows.size() != count) return std::nullopt;
    FrameLayout chunk = layout;
    chunk.height = static_cast<std::int16_t>(rows);
    chunk.pixelArrayStart = 0;
    counts += walk(referenceRows, currentRows, chunk, mask.cells.get() + (height - first - rows) * width, threshold);
  }
  return counts;
}

// The layout of frames that are walked pixel by pixel; nothing for the others.
std::optional<FramePixelLayout> PixelLayoutOf(const std::optional<FrameLayout>& layout, const AreaMask& mask,
                                              std::uint64_t referenceSize, std::uint64_t currentSize) {
  if (!layout || !Walkable(*layout, mask, referenceSize, currentSize) || !ReadsPixelBytes(layout->bytesPerPixel))
    return std::nullopt;
  return FramePixelLayout{layout->width, layout->height, layout->bytesPerPixel, layout->pixelArrayStart,
                          layout->rowSize};
}

template <int kBytesPerPixel>
PixelCounts MarkPixelByPixel(const BYTE* reference, const BYTE* current, const BYTE* cells, std::size_t count,
                          BYTE threshold, BYTE* changed) {
  const unsigned changedSum = kDivisor<kBytesPerPixel> * (threshold + 1u);
  std::uint32_t selected = 0;
  std::uint32_t marked = 0;
  for (std::size_t x = 0; x < count; ++x) {
    const bool cell = cells[x] != 0;
    const bool mark = cell & (DistanceSum<kBytesPerPixel>(reference + kBytesPerPixel * x,
                                                          current + kBytesPerPixel * x) >= changedSum);
    changed[x] = mark;
    selected += cell;
    marked += mark;
  }
  return {static_cast<std::int32_t>(selected), static_cast<std::int32_t>(marked)};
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
                         BYTE threshold, VectorWalk walk) {
  const std::optional<FrameLayout> layout = ReadFrameLayout(reference);
  if (!layout || !Walkable(*layout, mask, reference.size(), current.size())) return kNoResult;
  if (!ReadsPixelBytes(layout->bytesPerPixel))
    return ShareOf(CountWithoutPixelBytes(mask, layout->bytesPerPixel, threshold));
  return ShareOf(WalkFor(walk)(reference, current, *layout, mask.cells.get(), threshold));
}

std::optional<FramePixelLayout> WalkableLayout(std::span<const BYTE> reference, std::span<const BYTE> current,
                                              const AreaMask& mask) {
  return PixelLayoutOf(ReadFrameLayout(reference), mask, reference.size(), current.size());
}

std::optional<FramePixelLayout> WalkableLayout(BlockWindow& reference, BlockWindow& current, const AreaMask& mask) {
  return PixelLayoutOf(ReadFrameLayout(reference), mask, reference.BlockSize(), current.BlockSize());
}

PixelCounts MarkChangedRow(const BYTE* reference, const BYTE* current, const BYTE* cells, int width,
                        int bytesPerPixel, BYTE threshold, BYTE* changed) {
  const auto count = static_cast<std::size_t>(std::max(width, 0));
#if defined(__x86_64__)
  // Chosen at the first call, as the comparison's own walk is: a loader resolver would run
  // before a sanitizer's runtime is ready.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (bytesPerPixel == 3 && avx2) {
    // The vector steps read 96 bytes for 32 pixels; the rest go by the rule.
    const std::size_t steps = count / ThreeByteStepsAvx2::kPixels;
    const std::size_t inSteps = steps * ThreeByteStepsAvx2::kPixels;
    PixelCounts marks = ThreeByteStepsAvx2::Mark(reference, current, cells, steps, ThreeByteStepsAvx2::ChangedSum(threshold), changed);
    return marks += MarkPixelByPixel<3>(reference + 3 * inSteps, current + 3 * inSteps, cells + inSteps,
                                        count - inSteps, threshold, changed + inSteps);
  }
#endif
  switch (bytesPerPixel) {
    case 1: return MarkPixelByPixel<1>(reference, current, cells, count, threshold, changed);
    case 2: return MarkPixelByPixel<2>(reference, current, cells, count, threshold, changed);
    case 3: return MarkPixelByPixel<3>(reference, current, cells, count, threshold, changed);
    default: return MarkPixelByPixel<4>(reference, current, cells, count, threshold, changed);
  }
}

std::optional<SavedFrameBlocks> BlocksInMemory(const capture::SavedFrameFile* reference,
                                              const capture::SavedFrameFile* current) {
  if (reference == nullptr || current == nullptr || !reference->IsStillAt("START.BMP") ||
      !current->IsStillAt("AKT.BMP")) {
    return std::nullopt;
  }
  const std::optional<std::span<const BYTE>> referenceBlock = BlockOf(reference->Bytes());
  const std::optional<std::span<const BYTE>> currentBlock = BlockOf(current->Bytes());
  if (!referenceBlock || !currentBlock) return std::nullopt;
  return SavedFrameBlocks{*referenceBlock, *currentBlock};
}

float CompareFrames(const capture::SavedFrameFile* reference, const capture::SavedFrameFile* current) {
  if (reference == nullptr || current == nullptr || !reference->IsStillAt("START.BMP") ||
      !current->IsStillAt("AKT.BMP")) {
    return CompareFrames();
  }
  const std::optional<std::span<const BYTE>> referenceBlock = BlockOf(reference->Bytes());
  const std::optional<std::span<const BYTE>> currentBlock = BlockOf(current->Bytes());
  if (!referenceBlock || !currentBlock) return kNoResult;
  return CompareFrameBlocks(*referenceBlock, *currentBlock, areaMask, ThresholdSetting());
}

float CompareFrames() { return CompareFrameFiles(areaMask, ThresholdSetting()); }

float CompareFrameFiles(const AreaMask& mask, BYTE threshold) {
  BlockWindow reference;
  BlockWindow current;
  if (!reference.Open("START.BMP") || !current.Open("AKT.BMP")) return kNoResult;
  const std::optional<FrameLayout> layout = ReadFrameLayout(reference);
  if (!layout || !Walkable(*layout, mask, reference.BlockSize(), current.BlockSize())) return kNoResult;
  if (!ReadsPixelBytes(layout->bytesPerPixel))
    return ShareOf(CountWithoutPixelBytes(mask, layout->bytesPerPixel, threshold));
  const std::optional<PixelCounts> counts = CountPixelsInChunks(reference, current, *layout, mask, threshold);
  return counts ? ShareOf(*counts) : kNoResult;
}
