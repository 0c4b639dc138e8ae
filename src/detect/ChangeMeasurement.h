#pragma once
// The comparison of "START.BMP" and "AKT.BMP" with the detector options: the light change
// taken out, specks left out, the changed pixels kept for the video window. With every option
// at its default it is CompareFrames() itself, so nothing of a test changes.

#include <cstdint>
#include <optional>
#include <vector>

#include "area/AreaMask.h"
#include "detect/FrameComparison.h"
#include "detect/LightCorrection.h"
#include "detect/SmallGroupFilter.h"
#include "platform/capture/SavedFrameFile.h"
#include "settings/DetectorOptions.h"

struct ChangeMeasurement {
  float difference = -1.0f;  // percent of the selected pixels that count as changed, or -1
  // With ignore_light_changes: the light's change that was taken out, in percent, and the
  // difference as it would have been without that.
  bool lightCorrected = false;
  int lightPercent = 0;
  float uncorrectedDifference = -1.0f;
};

class ChangeMeter {
 public:
  // `areaChangePercent`: the uncorrected difference is worked out only where the correction
  // kept a test at or below it, since only there it tells anything.
  // START.BMP and AKT.BMP come from `reference` and `current` when those are the files as
  // written and still on disk (see CompareFrames), else from the files.
  ChangeMeasurement Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                            float areaChangePercent, const capture::SavedFrameFile* reference = nullptr,
                            const capture::SavedFrameFile* current = nullptr);

  // The counted changed pixels of the last measurement, width * height bytes row by row from
  // the top; empty when show_changes and minimum_speck did not ask for them.
  const std::vector<BYTE>& ChangedPixels() const { return kept_ ? changed_ : kNoPixels; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  // Where the walk finds both frames' rows.
  class StoredRows;

  ChangeMeasurement Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                            float areaChangePercent, StoredRows& frames);
  // Marks the changed pixels of every row into `changed_`, the reference predicted in the
  // current frame's light where `predictor` is given, and with `groups` hands each marked row
  // to the small-group filter; nothing when a file no longer holds the rows.
  std::optional<PixelCounts> MarkChanges(StoredRows& frames, const FramePixelLayout& layout,
                                         const ReferencePredictor* predictor, const AreaMask& mask, BYTE threshold,
                                         bool groups);

  // The light's sampled rows of both frames, when they are read from the files.
  std::vector<BYTE> referenceSamples_;
  std::vector<BYTE> currentSamples_;
  std::vector<BYTE> predictedRow_;
  static inline const std::vector<BYTE> kNoPixels;
  // Keeps its size from one measurement to the next, so that its bytes are not cleared before
  // each marking; `kept_` says whether it holds the last measurement's counted pixels.
  std::vector<BYTE> changed_;
  bool kept_ = false;
  int width_ = 0;
  int height_ = 0;
  SmallGroupFilter smallGroupFilter_;
};

// The run's one meter.
extern ChangeMeter changeMeter;
