#pragma once
// How much of the selected area changed between the reference frame "START.BMP" and the
// current frame "AKT.BMP". Nothing is kept from one comparison to the next; a file just
// written can be handed in from memory instead of being read back.

#include <cstdint>
#include <optional>
#include <span>

#include "area/AreaMask.h"
#include "detect/FrameFileWindow.h"
#include "platform/WindowsTypes.h"
#include "platform/capture/SavedFrameFile.h"

// Percentage of the selected pixels whose colour difference exceeds the low byte of
// `colorDiffThreshold`, compared inside the global `areaMask`: 0 to 100, or -1 when a frame
// cannot be read, does not fit the mask, or no pixel was tested.
[[nodiscard]] float CompareFrames();

// The same, but START.BMP and AKT.BMP are taken from memory when `reference` and `current` are
// those files as this process wrote them and both are still on disk unchanged; otherwise (one
// of them null or changed) both are read as CompareFrames() reads them.
[[nodiscard]] float CompareFrames(const capture::SavedFrameFile* reference, const capture::SavedFrameFile* current);

// The same for START.BMP and AKT.BMP compared inside `mask` with `threshold`.
[[nodiscard]] float CompareFrameFiles(const AreaMask& mask, BYTE threshold);

// Which vector instructions walk the pixels: the best the processor runs, or the baseline that
// every processor of its kind runs (SSE2 on x86-64). Both give the same counts.
enum class VectorWalk { kBest, kBaseline };

// The same for two frames already in memory, each a BMP file from its info header on. The
// reference frame's header describes both.
[[nodiscard]] float CompareFrameBlocks(std::span<const BYTE> reference, std::span<const BYTE> current,
                                       const AreaMask& mask, BYTE threshold,
                                       VectorWalk walk = VectorWalk::kBest);

// Colour difference of two pixels, given as their first bytes in memory: 1 byte per pixel
// 0..255, 2 bytes 0..41 (5-6-5 fields), 3 and 4 bytes the mean byte difference 0..255. Other
// sizes read no byte and give the size itself.
[[nodiscard]] int PixelDifference(const BYTE* reference, const BYTE* current, int bytesPerPixel);

// Where two frame blocks hold their pixels, as the reference frame's header describes both.
struct FramePixelLayout {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  std::uint64_t pixelArrayStart = 0;  // from the start of the block
  std::uint64_t rowSize = 0;          // stored row 0 is the picture's bottom row
};

// The layout of two blocks that CompareFrameBlocks would walk pixel by pixel; nothing where it
// gives -1 or reads no pixel byte.
[[nodiscard]] std::optional<FramePixelLayout> WalkableLayout(std::span<const BYTE> reference,
                                                             std::span<const BYTE> current, const AreaMask& mask);
// The same for two frame files, from the reference's header and both files' sizes.
[[nodiscard]] std::optional<FramePixelLayout> WalkableLayout(BlockWindow& reference, BlockWindow& current,
                                                             const AreaMask& mask);

// Marks in `changed` (`width` bytes) each selected pixel of one row whose colour difference
// exceeds `threshold` with 1, every other with 0, by the comparison's own rule. `reference` and
// `current` hold the row's pixels, `cells` its mask cells; the pixel size is one
// WalkableLayout gave.
struct PixelCounts {
  std::int32_t tested = 0;   // selected pixels
  std::int32_t changed = 0;  // of them, the marked ones

  PixelCounts& operator+=(const PixelCounts& more) {
    tested += more.tested;
    changed += more.changed;
    return *this;
  }
};
PixelCounts MarkChangedRow(const BYTE* reference, const BYTE* current, const BYTE* cells, int width, int bytesPerPixel,
                        BYTE threshold, BYTE* changed);

// START.BMP's and AKT.BMP's blocks from memory, when `reference` and `current` are those files
// as this process wrote them, both still on disk unchanged and both frame files; nothing
// otherwise, and the files are then to be read.
struct SavedFrameBlocks {
  std::span<const BYTE> reference;
  std::span<const BYTE> current;
};
[[nodiscard]] std::optional<SavedFrameBlocks> BlocksInMemory(const capture::SavedFrameFile* reference,
                                                             const capture::SavedFrameFile* current);
