#pragma once
// A change of the scene's light between two frames: a gain and an offset per colour channel
// that carry the reference frame's values to the current frame's, estimated robustly from the
// selected pixels (an object over a third of them does not move the estimate), leaving out
// values clipped near 0 or 255 in either frame, and region by region where one correction for
// the whole area does not hold. Frames of 3 or 4 bytes per pixel (B, G, R first) are
// corrected; other sizes are left as they are.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "area/AreaMask.h"
#include "detect/FrameComparison.h"

struct ChannelLight {
  float gain = 1.0f;
  float offset = 0.0f;
};

using PixelLight = std::array<ChannelLight, 3>;  // B, G, R

struct LightChange {
  PixelLight overall;
  // The picture in kRegionColumns x kRegionRows regions, row by row from the top; each holds
  // its own correction or the overall one.
  static constexpr int kRegionColumns = 4;
  static constexpr int kRegionRows = 3;
  std::array<PixelLight, kRegionColumns * kRegionRows> regions;

  // How much brighter (positive) or darker a mid-grey became, in percent, by the overall
  // correction.
  [[nodiscard]] int BrightnessPercent() const;
  // Whether every region's correction leaves every value as it was.
  [[nodiscard]] bool IsNone() const;
};

// Values at or beyond these are taken as clipped: the sensor gave its limit, not the light.
constexpr int kClippedLow = 6;
constexpr int kClippedHigh = 249;

// The picture rows whose pixels the estimate samples: `first`, `first` + `step`, ..., `count`
// of them; in each, every `columnStep`-th pixel from `columnStep` / 2 on.
struct SampledRows {
  int first = 0;
  int step = 1;
  int count = 0;
  int columnStep = 1;
  [[nodiscard]] int Row(int i) const { return first + i * step; }
};
[[nodiscard]] SampledRows LightSampleRows(const FramePixelLayout& layout);

// One picture row's pixels in both frames.
struct RowPair {
  const BYTE* reference;
  const BYTE* current;
};

// `rows[i]` holds picture row LightSampleRows(layout).Row(i), so the frames need not be in
// memory whole.
[[nodiscard]] LightChange EstimateLightChange(std::span<const RowPair> rows, const FramePixelLayout& layout,
                                              const AreaMask& mask);
// `reference` and `current` are whole frame blocks of `layout`; nothing is read outside them.
[[nodiscard]] LightChange EstimateLightChange(const BYTE* reference, const BYTE* current,
                                              const FramePixelLayout& layout, const AreaMask& mask);

// One channel's correction in 8.8 fixed point, so that whole rows go through vector units; the
// offset is kept to whole sixteenths of a level, which lets the vector walk work in 16 bits.
struct FixedLight {
  int gain = 256;
  int offset = 0;
};

// The reference's pixels as the current frame's light shows them, row by row, so that a row
// is predicted where it is compared. Where the reference was clipped, the current value counts
// as predicted when it lies beyond the clipped one's prediction, since the clipped value hid
// how bright or dark that point really was.
class ReferencePredictor {
 public:
  ReferencePredictor(const LightChange& light, const FramePixelLayout& layout);

  // Writes picture row `row`'s predicted pixels (width * bytes per pixel) into `predicted`;
  // `reference` and `current` hold that row's pixels.
  void PredictRow(const BYTE* reference, const BYTE* current, int row, BYTE* predicted) const;

  // Marks row `row` as MarkChangedRow marks the predicted row against `current`, with
  // `predicted` (width * bytes per pixel) as room for the predicted pixels it needs in memory.
  PixelCounts MarkRow(const BYTE* reference, const BYTE* current, const BYTE* cells, int row, BYTE threshold,
                      BYTE* changed, BYTE* predicted) const;

 private:
  int width_;
  int height_;
  int bytesPerPixel_;
  // Three-byte pixels are predicted in the comparison's own vector registers.
  bool inRegisters_ = false;
  // A region's correction per channel, and spread over the words of the registers' 16-bit
  // walk: for each of a step's three registers and each half of their 128-bit lanes, 16 words
  // of each part of the correction.
  struct RegionLight {
    std::array<FixedLight, 3> channels;
    alignas(32) std::int16_t words[3 * 2][2][16];
  };
  std::array<RegionLight, LightChange::kRegionColumns * LightChange::kRegionRows> regions_;

  // Calls `span(light, first, end)` for each region that row `row` crosses, left to right, with
  // its columns `first` to `end` - 1.
  template <typename Span>
  void ForEachRegionOfRow(int row, Span&& span) const;
};
