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
#include "detect/PixelRun.h"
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

  // The counted changed pixels of the last measurement, as runs along the picture's rows;
  // empty when show_changes did not ask for them.
  const std::vector<PixelRun>& ChangedRuns() const { return kept_ ? runs_ : kNoRuns; }

 private:
  // Where the walk finds both frames' rows.
  class StoredRows;

  ChangeMeasurement Measure(const DetectorOptions& options, const AreaMask& mask, BYTE threshold,
                            float areaChangePercent, StoredRows& frames);
  // Marks the changed pixels of every row, the reference predicted in the current frame's
  // light where `predictor` is given, and with `runs` hands each marked row to the small-group
  // filter; nothing when a file no longer holds the rows.
  std::optional<PixelCounts> MarkChanges(StoredRows& frames, const FramePixelLayout& layout,
                                         const ReferencePredictor* predictor, const AreaMask& mask, BYTE threshold,
                                         bool runs);

  // The light's sampled rows of both frames, when they are read from the files.
  std::vector<BYTE> referenceSamples_;
  std::vector<BYTE> currentSamples_;
  // One row's predicted pixels and marks: each row is marked and grouped while it is in the
  // cache, so no picture of marks is written.
  std::vector<BYTE> predictedRow_;
  std::vector<BYTE> rowMarks_;
  static inline const std::vector<PixelRun> kNoRuns;
  // `kept_` says whether `runs_` holds the last measurement's counted pixels.
  std::vector<PixelRun> runs_;
  bool kept_ = false;
  SmallGroupFilter smallGroupFilter_;
};

// The run's one meter.
extern ChangeMeter changeMeter;
