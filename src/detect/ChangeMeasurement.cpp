#include "detect/ChangeMeasurement.h"

#include <new>
#include <optional>
#include <span>

#include "detect/FrameComparison.h"
#include "detect/LightCorrection.h"
#include "platform/files/File.h"

ChangeMeter changeMeter;

namespace {

// BITMAPFILEHEADER: 14 bytes, of which only the signature "BM" is used.
constexpr UINT kFileHeaderSize = 14;
// As the plain comparison: well above any camera frame, and inside one read.
constexpr std::uint64_t kLargestBlock = std::uint64_t{1} << 30;

bool OptionsAtDefaults(const DetectorOptions& o) {
  return !o.ignoreLightChanges && o.minimumSpeck <= 1 && !o.showChanges;
}

float ShareOf(std::int32_t changed, std::int32_t tested) {
  if (tested == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(changed) / tested * 100.0);
}

}  // namespace

bool ChangeMeter::Block::Resize(std::size_t wanted) {
  if (wanted > capacity) {
    bytes.reset(new (std::nothrow) BYTE[wanted]);
    capacity = bytes ? wanted : 0;
    if (!bytes) return false;
  }
  size = wanted;
  return true;
}

bool ChangeMeter::Block::Read(const char* name) {
  CFile file;
  BYTE header[kFileHeaderSize];
  if (!file.Open(name, CFile::modeRead) || file.Read(header, kFileHeaderSize) != kFileHeaderSize) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  const std::uint64_t length = file.GetLength();
  if (length < kFileHeaderSize || length - kFileHeaderSize > kLargestBlock) return false;
  const auto wanted = static_cast<std::size_t>(length - kFileHeaderSize);
  return Resize(wanted) && file.Read(bytes.get(), static_cast<UINT>(wanted)) == wanted;
}

ChangeMeasurement ChangeMeter::Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                                       float areaChangePercent, const capture::SavedFrameFile* referenceFile,
                                       const capture::SavedFrameFile* currentFile) {
  ChangeMeasurement result;
  changed_.clear();
  if (OptionsAtDefaults(options)) {
    result.difference = CompareFrames(referenceFile, currentFile);
    return result;
  }
  std::span<const BYTE> reference;
  std::span<const BYTE> current;
  if (const std::optional<SavedFrameBlocks> saved = BlocksInMemory(referenceFile, currentFile)) {
    reference = saved->reference;
    current = saved->current;
  } else {
    if (!reference_.Read("START.BMP") || !current_.Read("AKT.BMP")) return result;
    reference = std::span<const BYTE>(reference_.bytes.get(), reference_.size);
    current = std::span<const BYTE>(current_.bytes.get(), current_.size);
  }
  const std::optional<FramePixelLayout> layout = WalkableLayout(reference, current, mask);
  if (!layout) {
    // Frames the comparison cannot walk pixel by pixel get its own answer.
    result.difference = CompareFrameBlocks(reference, current, mask, threshold);
    return result;
  }

  std::optional<ReferencePredictor> predictor;
  if (options.ignoreLightChanges) {
    const LightChange light = EstimateLightChange(reference.data(), current.data(), *layout, mask);
    if (!light.IsNone()) {
      predictor.emplace(light, *layout);
      result.lightCorrected = true;
      result.lightPercent = light.BrightnessPercent();
    }
  }

  if (predictor || options.minimumSpeck > 1 || options.showChanges) {
    width_ = layout->width;
    height_ = layout->height;
    changed_.resize(static_cast<std::size_t>(width_) * height_);
    predictedRow_.resize(static_cast<std::size_t>(width_) * layout->bytesPerPixel);
    // Each row is predicted where it is compared, while it is in the cache.
    PixelCounts marks;
    for (int row = 0; row < height_; ++row) {
      const std::uint64_t stored =
          layout->pixelArrayStart + static_cast<std::uint64_t>(height_ - 1 - row) * layout->rowSize;
      const BYTE* referenceRow = reference.data() + stored;
      const BYTE* currentRow = current.data() + stored;
      if (predictor) {
        predictor->PredictRow(referenceRow, currentRow, row, predictedRow_.data());
        referenceRow = predictedRow_.data();
      }
      const std::size_t first = static_cast<std::size_t>(row) * width_;
      marks += MarkChangedRow(referenceRow, currentRow, mask.cells.get() + first, width_, layout->bytesPerPixel,
                                threshold, changed_.data() + first);
    }
    const std::int32_t counted = options.minimumSpeck > 1
                                     ? smallGroupFilter_.Filter(changed_.data(), width_, height_, options.minimumSpeck)
                                     : marks.changed;
    result.difference = ShareOf(counted, marks.tested);
  } else {
    result.difference = CompareFrameBlocks(reference, current, mask, threshold);
  }
  if (!options.showChanges) changed_.clear();

  result.uncorrectedDifference = result.difference;
  if (result.lightCorrected && result.difference >= 0.0f && !(result.difference > areaChangePercent))
    result.uncorrectedDifference = CompareFrameBlocks(reference, current, mask, threshold);
  return result;
}
