/*
 * Works out what share of the selected pixels differs between two saved frames. With options that
 * change nothing, the public Measure() passes the work to CompareFrames(). Otherwise it wraps the
 * frames, from memory or from the files, in a StoredRows, and the private Measure() takes the same
 * steps for both sources: layout, light estimate, marking, share. MarkChanges() walks the rows
 * once and feeds the small-group filter, which fills the runs that ChangedRuns() hands out until
 * the next measurement. Buffers, filter and runs are members reused from test to test, so one
 * meter can do only one measurement at a time.
 */
#include "detect/ChangeMeasurement.h"

#include <algorithm>
#include <optional>
#include <span>

#include "detect/FrameComparison.h"
#include "detect/FrameFileWindow.h"
#include "detect/LightCorrection.h"

ChangeMeter changeMeter;

namespace {

// Showing the changes counts as a departure from the defaults even though it alters no result: the
// runs to draw come only from the marking walk, which the plain comparison skips.
bool OptionsAtDefaults(const DetectorOptions& o) {
  return !o.ignoreLightChanges && o.minimumSpeck <= 1 && !o.showChanges;
}

// The share in percent, 3 of 400 giving 0.75. With no pixel tested it is -1, the value for
// "nothing compared", which also avoids a division by zero.
float ShareOf(std::int32_t changed, std::int32_t tested) {
  if (tested == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(changed) / tested * 100.0);
}

}  // namespace

// Both frames' stored rows: from memory as written, or from the files a chunk at a time, so
// that each chunk is predicted and marked while the read left it in the cache.
class ChangeMeter::StoredRows {
 public:
  // The spans only refer to the frames' bytes, so the blocks behind them must outlive this object.
  StoredRows(std::span<const BYTE> reference, std::span<const BYTE> current)
      : reference_(reference), current_(current) {}
  // `referenceSamples` and `currentSamples` hold the light's sampled rows as read.
  StoredRows(BlockWindow& reference, BlockWindow& current, std::vector<BYTE>& referenceSamples,
             std::vector<BYTE>& currentSamples)
      : referenceFile_(&reference),
        currentFile_(&current),
        referenceSamples_(&referenceSamples),
        currentSamples_(&currentSamples) {}

  [[nodiscard]] std::optional<FramePixelLayout> Layout(const AreaMask& mask) const {
    return InMemory() ? WalkableLayout(reference_, current_, mask)
                      : WalkableLayout(*referenceFile_, *currentFile_, mask);
  }

  [[nodiscard]] int RowsPerChunk(const FramePixelLayout& layout) const {
    if (InMemory()) return layout.height;
    // Whole rows only. A row larger than a chunk gives a quotient of 0, raised to 1 so that the
    // walk still advances; a small picture is capped at its own height.
    return static_cast<int>(std::clamp<std::uint64_t>(kFrameChunkBytes / layout.rowSize, 1, layout.height));
  }

  // Stored rows `first` to `first` + `rows` - 1 of both frames, each row at its padded place;
  // false when a file no longer holds them.
  bool Chunk(const FramePixelLayout& layout, int first, int rows, const BYTE*& reference, const BYTE*& current) {
    // Widened to 64 bits before multiplying, so that the offset of a late row in a large picture
    // cannot overflow.
    const std::uint64_t offset = layout.pixelArrayStart + static_cast<std::uint64_t>(first) * layout.rowSize;
    if (InMemory()) {
      reference = reference_.data() + offset;
      current = current_.data() + offset;
      return true;
    }
    // The last stored row may lack its padding.
    const std::uint64_t lastRow = static_cast<std::uint64_t>(layout.width) * layout.bytesPerPixel;
    // For example, rows of 3 pixels at 3 bytes padded to 12: two rows in mid-picture need 24
    // bytes, the last two only 12 + 9 = 21. Asking for 24 there could reach past the end of the
    // file.
    const auto count = static_cast<std::size_t>(static_cast<std::uint64_t>(rows - 1) * layout.rowSize +
                                                (first + rows == layout.height ? lastRow : layout.rowSize));
    const std::span<const BYTE> referenceRows = referenceFile_->Bytes(offset, count);
    const std::span<const BYTE> currentRows = currentFile_->Bytes(offset, count);
    reference = referenceRows.data();
    current = currentRows.data();
    // The pointers are set even when a read came up short, so the caller must check the result
    // before using them.
    return referenceRows.size() == count && currentRows.size() == count;
  }

  // The light's change, from the sampled rows alone.
  [[nodiscard]] std::optional<LightChange> Light(const FramePixelLayout& layout, const AreaMask& mask) {
    if (InMemory()) return EstimateLightChange(reference_.data(), current_.data(), layout, mask);
    const SampledRows sampled = LightSampleRows(layout);
    const auto rowBytes = static_cast<std::size_t>(layout.width) * layout.bytesPerPixel;
    const auto count = static_cast<std::size_t>(sampled.count);
    // Both buffers get their full size before the loop takes pointers into them; a later resize
    // could leave the pointers in `rows` dangling.
    referenceSamples_->resize(count * rowBytes);
    currentSamples_->resize(count * rowBytes);
    std::vector<RowPair> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t offset =
          layout.pixelArrayStart +
          static_cast<std::uint64_t>(layout.height - 1 - sampled.Row(static_cast<int>(i))) * layout.rowSize;
      BYTE* reference = referenceSamples_->data() + i * rowBytes;
      BYTE* current = currentSamples_->data() + i * rowBytes;
      // Only the pixels are copied, without the padding, so the last stored row needs no special
      // case here.
      if (!referenceFile_->CopyAt(offset, rowBytes, reference) || !currentFile_->CopyAt(offset, rowBytes, current))
        return std::nullopt;
      rows[i] = {reference, current};
    }
    return EstimateLightChange(rows, layout, mask);
  }

  // The plain comparison of the same frames.
  [[nodiscard]] float Plain(const AreaMask& mask, BYTE threshold) const {
    return InMemory() ? CompareFrameBlocks(reference_, current_, mask, threshold) : CompareFrameFiles(mask, threshold);
  }

 private:
  // Only the constructor for files sets this pointer.
  [[nodiscard]] bool InMemory() const { return referenceFile_ == nullptr; }

  std::span<const BYTE> reference_;
  std::span<const BYTE> current_;
  BlockWindow* referenceFile_ = nullptr;
  BlockWindow* currentFile_ = nullptr;
  std::vector<BYTE>* referenceSamples_ = nullptr;
  std::vector<BYTE>* currentSamples_ = nullptr;
};

ChangeMeasurement ChangeMeter::Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                                       float areaChangePercent, const capture::SavedFrameFile* referenceFile,
                                       const capture::SavedFrameFile* currentFile) {
  // Cleared first, so that no early return leaves an older test's runs on offer.
  kept_ = false;
  if (OptionsAtDefaults(options)) {
    ChangeMeasurement result;
    result.difference = CompareFrames(referenceFile, currentFile);
    return result;
  }
  if (const std::optional<SavedFrameBlocks> saved = BlocksInMemory(referenceFile, currentFile)) {
    StoredRows rows(saved->reference, saved->current);
    return Measure(options, mask, threshold, areaChangePercent, rows);
  }
  BlockWindow reference;
  BlockWindow current;
  // A file that cannot be opened gives the default result, a difference of -1.
  if (!reference.Open("START.BMP") || !current.Open("AKT.BMP")) return {};
  StoredRows rows(reference, current, referenceSamples_, currentSamples_);
  return Measure(options, mask, threshold, areaChangePercent, rows);
}

ChangeMeasurement ChangeMeter::Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                                       float areaChangePercent, StoredRows& frames) {
  ChangeMeasurement result;
  const std::optional<FramePixelLayout> layout = frames.Layout(mask);
  if (!layout) {
    // Frames the comparison cannot walk pixel by pixel get its own answer.
    result.difference = frames.Plain(mask, threshold);
    return result;
  }

  std::optional<ReferencePredictor> predictor;
  if (options.ignoreLightChanges) {
    const std::optional<LightChange> light = frames.Light(*layout, mask);
    // Without an estimate the difference stays -1; the frames are not compared uncorrected in its
    // place.
    if (!light) return result;
    if (!light->IsNone()) {
      predictor.emplace(*light, *layout);
      result.lightCorrected = true;
      result.lightPercent = light->BrightnessPercent();
    }
  }

  // When the light did not change and neither specks nor runs matter, there is nothing to mark and
  // the plain comparison answers.
  if (predictor || options.minimumSpeck > 1 || options.showChanges) {
    const bool runs = options.minimumSpeck > 1 || options.showChanges;
    const std::optional<PixelCounts> marks =
        MarkChanges(frames, *layout, predictor ? &*predictor : nullptr, mask, threshold, runs);
    // A fresh result, since the light fields of `result` may already be filled in.
    if (!marks) return ChangeMeasurement{};
    // Leaving out specks lowers the changed count but not the tested one: 40 marked of 1000, with
    // 10 in specks, gives 3 %. The minimum is raised to 1 for when only showing the changes asked
    // for runs.
    const std::int32_t counted =
        runs ? smallGroupFilter_.Finish(std::max(options.minimumSpeck, 1), runs_) : marks->changed;
    result.difference = ShareOf(counted, marks->tested);
  } else {
    result.difference = frames.Plain(mask, threshold);
  }
  // Whenever this becomes true, `runs` was true above, so Finish() has just been given `runs_` for
  // this measurement.
  kept_ = options.showChanges;

  result.uncorrectedDifference = result.difference;
  // This costs a second pass over the frames. With a limit of 10, a corrected 2 % is compared
  // again and a corrected 12 % is not, as it is above the limit anyway.
  if (result.lightCorrected && result.difference >= 0.0f && !(result.difference > areaChangePercent))
    result.uncorrectedDifference = frames.Plain(mask, threshold);
  return result;
}

std::optional<PixelCounts> ChangeMeter::MarkChanges(StoredRows& frames, const FramePixelLayout& layout,
                                                    const ReferencePredictor* predictor, const AreaMask& mask,
                                                    BYTE threshold, bool runs) {
  const int width = layout.width;
  const int height = layout.height;
  // Sized once for the whole walk; every row then reuses the same two buffers.
  predictedRow_.resize(static_cast<std::size_t>(width) * layout.bytesPerPixel);
  rowMarks_.resize(static_cast<std::size_t>(width));
  const int rowsPerChunk = frames.RowsPerChunk(layout);
  PixelCounts marks;
  // The filter's order is Begin(), AddRow() for each row, then Finish() in Measure(), which is
  // skipped when a read fails here.
  if (runs) smallGroupFilter_.Begin();
  // The last chunk takes what is left: 480 rows at 200 a chunk go as 200, 200 and 80.
  for (int first = 0; first < height; first += rowsPerChunk) {
    const int rows = std::min(rowsPerChunk, height - first);
    const BYTE* reference = nullptr;
    const BYTE* current = nullptr;
    if (!frames.Chunk(layout, first, rows, reference, current)) return std::nullopt;
    for (int stored = 0; stored < rows; ++stored) {
      // In a picture 480 high, `first` 200 and `stored` 5 give row 274. The filter therefore
      // receives the rows from the bottom up.
      const int row = height - 1 - (first + stored);  // the picture's rows run from the top
      const BYTE* referenceRow = reference + static_cast<std::size_t>(stored) * layout.rowSize;
      const BYTE* currentRow = current + static_cast<std::size_t>(stored) * layout.rowSize;
      // The mask's rows run from the top, unlike the stored ones, and are stepped by the frame's
      // width, so both must have the same width.
      const BYTE* cells = mask.cells.get() + static_cast<std::size_t>(row) * width;
      marks += predictor ? predictor->MarkRow(referenceRow, currentRow, cells, row, threshold, rowMarks_.data(),
                                              predictedRow_.data())
                         : MarkChangedRow(referenceRow, currentRow, cells, width, layout.bytesPerPixel, threshold,
                                          rowMarks_.data());
      if (runs) smallGroupFilter_.AddRow(rowMarks_.data(), row, width);
    }
  }
  return marks;
}
