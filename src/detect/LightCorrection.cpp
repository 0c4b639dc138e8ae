#include "detect/LightCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "detect/Median.h"
#include "detect/ThreeByteStepsAvx2.h"

namespace {

// About this many sample pixels over the whole area: plenty for twelve regions' estimates, and
// few enough that the estimate costs little beside the comparison.
constexpr double kSampleTarget = 8000.0;
constexpr double kRowsSparser = 4.0;
// A region needs this many unclipped samples in a channel for an estimate of its own.
constexpr std::size_t kRegionSamplesMin = 150;
constexpr std::size_t kOverallSamplesMin = 50;
// The whole area's fit, being one, needs fewer samples than the regions' together: at most
// this many per channel.
constexpr std::size_t kOverallSamples = 4000;
// A sample lies on a fit when its value is within this of the prediction.
constexpr float kInlierDistance = 8.0f;
// A region's own fit is used only when it puts this share more of its samples on the fit.
constexpr double kRegionGainInInliers = 0.10;
constexpr int kRefinements = 3;

struct Samples {
  std::vector<float> reference;
  std::vector<float> current;
  void Reserve(std::size_t size) {
    reference.reserve(size);
    current.reserve(size);
  }
};

bool Clipped(int value) { return value <= kClippedLow || value >= kClippedHigh; }

// How far each sample lies from the fit.
void DistancesFrom(const Samples& s, const ChannelLight& fit, std::span<float> distances) {
  const float* x = s.reference.data();
  const float* y = s.current.data();
  for (std::size_t i = 0; i < distances.size(); ++i) distances[i] = std::fabs(y[i] - (fit.gain * x[i] + fit.offset));
}

// The sums over the samples within `limit` of the fit, `distances` from it. The samples are
// whole numbers, so the sums are exact in any order. A channel has fewer than 51000 samples
// (kSampleTarget and frames of at most 32767 x 32767), a quarter of them in each vector lane,
// so that even a lane's 32-bit sum of x * x cannot overflow.
struct InlierSums {
  std::int64_t count = 0, x = 0, y = 0, xx = 0, xy = 0;
};

InlierSums SumInliers(const Samples& s, std::span<const float> distances, float limit) {
  InlierSums sums;
  const float* xs = s.reference.data();
  const float* ys = s.current.data();
  std::size_t i = 0;
#if defined(__x86_64__)
  // Eight samples at a time as 16-bit words, whose pair products and sums madd gives.
  const __m128 limits = _mm_set1_ps(limit);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i count = _mm_setzero_si128(), x = count, y = count, xx = count, xy = count;
  for (; i + 8 <= distances.size(); i += 8) {
    const __m128i in0 = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(distances.data() + i), limits));
    const __m128i in1 = _mm_castps_si128(_mm_cmple_ps(_mm_loadu_ps(distances.data() + i + 4), limits));
    const __m128i xw = _mm_packs_epi32(_mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(xs + i)), in0),
                                       _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(xs + i + 4)), in1));
    const __m128i yw = _mm_packs_epi32(_mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(ys + i)), in0),
                                       _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(ys + i + 4)), in1));
    count = _mm_sub_epi32(_mm_sub_epi32(count, in0), in1);
    x = _mm_add_epi32(x, _mm_madd_epi16(xw, ones));
    y = _mm_add_epi32(y, _mm_madd_epi16(yw, ones));
    xx = _mm_add_epi32(xx, _mm_madd_epi16(xw, xw));
    xy = _mm_add_epi32(xy, _mm_madd_epi16(xw, yw));
  }
  const auto total = [](__m128i lanes) {
    alignas(16) std::int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lanes);
    return std::int64_t{v[0]} + v[1] + v[2] + v[3];
  };
  sums = {total(count), total(x), total(y), total(xx), total(xy)};
#endif
  for (; i < distances.size(); ++i) {
    if (distances[i] > limit) continue;
    const auto x = static_cast<std::int64_t>(xs[i]);
    const auto y = static_cast<std::int64_t>(ys[i]);
    sums.count += 1;
    sums.x += x;
    sums.y += y;
    sums.xx += x * x;
    sums.xy += x * y;
  }
  return sums;
}

// Least squares over the samples within `limit` of the fit, `distances` from it; the gain
// alone when the values hardly spread (a flat wall), where gain and offset cannot be told
// apart.
ChannelLight RefitOnInliers(const Samples& s, std::span<const float> distances, const ChannelLight& fit,
                            float limit) {
  const InlierSums sums = SumInliers(s, distances, limit);
  if (sums.count < 2) return fit;
  const auto n = static_cast<double>(sums.count);
  const auto sx = static_cast<double>(sums.x);
  const auto sy = static_cast<double>(sums.y);
  const auto sxx = static_cast<double>(sums.xx);
  const auto sxy = static_cast<double>(sums.xy);
  const double variance = sxx / n - (sx / n) * (sx / n);
  ChannelLight refit = fit;
  if (variance < 25.0) {
    if (sx > 0) refit = {static_cast<float>(sy / sx), 0.0f};
  } else {
    const double gain = (sxy / n - (sx / n) * (sy / n)) / variance;
    refit = {static_cast<float>(gain), static_cast<float>(sy / n - gain * sx / n)};
  }
  refit.gain = std::clamp(refit.gain, 0.25f, 4.0f);
  refit.offset = std::clamp(refit.offset, -128.0f, 128.0f);
  return refit;
}

// Starts from the median ratio, which the majority of the samples decides, and refines on the
// samples that lie near the fit, with a limit from their median distance. A refit that gives
// the fit it started from would give it again each round after.
ChannelLight RobustFit(const Samples& s, std::vector<float>& scratch) {
  const std::size_t size = s.reference.size();
  scratch.resize(2 * size);
  const std::span<float> values(scratch.data(), size);
  const std::span<float> middle(scratch.data() + size, size);
  std::size_t ratios = 0;
  for (std::size_t i = 0; i < size; ++i) {
    values[ratios] = s.current[i] / s.reference[i];  // no sample is 0: those are clipped
    ratios += s.reference[i] >= 24.0f;
  }
  if (ratios == 0) return {};
  ChannelLight fit{std::clamp(MedianOf(values.first(ratios), middle), 0.25f, 4.0f), 0.0f};
  for (int round = 0; round < kRefinements; ++round) {
    DistancesFrom(s, fit, values);
    const float limit = std::max(kInlierDistance / 2, 3.0f * 1.4826f * MedianOf(values, middle));
    const ChannelLight refit = RefitOnInliers(s, values, fit, limit);
    if (refit.gain == fit.gain && refit.offset == fit.offset) break;
    fit = refit;
  }
  return fit;
}

double InlierShare(const Samples& s, const ChannelLight& fit) {
  if (s.reference.empty()) return 0.0;
  std::size_t inliers = 0;
  for (std::size_t i = 0; i < s.reference.size(); ++i)
    inliers += std::fabs(s.current[i] - (fit.gain * s.reference[i] + fit.offset)) <= kInlierDistance;
  return static_cast<double>(inliers) / static_cast<double>(s.reference.size());
}

int RegionOf(int row, int column, int width, int height) {
  const int across = std::min(LightChange::kRegionColumns - 1, column * LightChange::kRegionColumns / width);
  const int down = std::min(LightChange::kRegionRows - 1, row * LightChange::kRegionRows / height);
  return down * LightChange::kRegionColumns + across;
}

// The first column c of region column `across`: the least with c * columns / width >= across.
int FirstColumnOf(int across, int width) {
  return (across * width + LightChange::kRegionColumns - 1) / LightChange::kRegionColumns;
}

}  // namespace

int LightChange::BrightnessPercent() const {
  double change = 0.0;
  for (const ChannelLight& c : overall) change += (c.gain * 128.0 + c.offset) / 128.0 - 1.0;
  return static_cast<int>(std::lround(change / 3.0 * 100.0));
}

// Each sampled row of a frame file is a read of its own, so the rows lie kRowsSparser times
// as far apart as the pixels in them, down to every row of a small picture.
SampledRows LightSampleRows(const FramePixelLayout& layout) {
  const double pixels = static_cast<double>(layout.width) * layout.height;
  const int columnStep = std::max(1, static_cast<int>(std::sqrt(pixels / (kRowsSparser * kSampleTarget))));
  const int step = std::max(1, static_cast<int>(pixels / (kSampleTarget * columnStep)));
  const int first = step / 2;
  return {first, step, layout.height > first ? (layout.height - 1 - first) / step + 1 : 0, columnStep};
}

LightChange EstimateLightChange(const BYTE* reference, const BYTE* current, const FramePixelLayout& layout,
                                const AreaMask& mask) {
  const SampledRows sampled = LightSampleRows(layout);
  std::vector<RowPair> rows(static_cast<std::size_t>(sampled.count));
  for (int i = 0; i < sampled.count; ++i) {
    const std::uint64_t stored =
        layout.pixelArrayStart + static_cast<std::uint64_t>(layout.height - 1 - sampled.Row(i)) * layout.rowSize;
    rows[static_cast<std::size_t>(i)] = {reference + stored, current + stored};
  }
  return EstimateLightChange(rows, layout, mask);
}

LightChange EstimateLightChange(std::span<const RowPair> rows, const FramePixelLayout& layout, const AreaMask& mask) {
  LightChange light;
  if (layout.bytesPerPixel < 3) return light;
  constexpr int kRegions = LightChange::kRegionColumns * LightChange::kRegionRows;
  std::array<std::array<Samples, 3>, kRegions> regionSamples;
  std::array<Samples, 3> all;
  const SampledRows sampled = LightSampleRows(layout);
  const int columnStep = sampled.columnStep;
  // Room for every sample at once, as each vector would otherwise grow a dozen times.
  const std::size_t columns = static_cast<std::size_t>(layout.width / columnStep + 1);
  const auto sampledRows = static_cast<std::size_t>(sampled.count);
  const std::size_t regionColumns = columns / LightChange::kRegionColumns + 2;
  const std::size_t regionRows = sampledRows / LightChange::kRegionRows + 2;
  for (int c = 0; c < 3; ++c)
    for (auto& region : regionSamples) region[c].Reserve(regionRows * regionColumns);
  for (int i = 0; i < sampled.count && i < static_cast<int>(rows.size()); ++i) {
    const int row = sampled.Row(i);
    const BYTE* cells = mask.cells.get() + static_cast<std::size_t>(row) * layout.width;
    const RowPair& pair = rows[static_cast<std::size_t>(i)];
    const int down = RegionOf(row, 0, layout.width, layout.height) / LightChange::kRegionColumns;
    int column = columnStep / 2;
    for (int across = 0; across < LightChange::kRegionColumns; ++across) {
      std::array<Samples, 3>& samples = regionSamples[down * LightChange::kRegionColumns + across];
      const int end = std::min(FirstColumnOf(across + 1, layout.width), layout.width);
      for (; column < end; column += columnStep) {
        if (!cells[column]) continue;
        const BYTE* a = pair.reference + static_cast<std::size_t>(column) * layout.bytesPerPixel;
        const BYTE* b = pair.current + static_cast<std::size_t>(column) * layout.bytesPerPixel;
        for (int c = 0; c < 3; ++c) {
          if (Clipped(a[c]) || Clipped(b[c])) continue;
          samples[c].reference.push_back(a[c]);
          samples[c].current.push_back(b[c]);
        }
      }
    }
  }
  // The whole area's samples are the regions' together, every one of them or evenly fewer:
  // no fit depends on their order.
  for (int c = 0; c < 3; ++c) {
    std::size_t total = 0;
    for (const auto& region : regionSamples) total += region[c].reference.size();
    const std::size_t every = std::max<std::size_t>(1, (total + kOverallSamples - 1) / kOverallSamples);
    all[c].Reserve(total / every + kRegions);
    for (const auto& region : regionSamples) {
      const Samples& s = region[c];
      for (std::size_t i = 0; i < s.reference.size(); i += every) {
        all[c].reference.push_back(s.reference[i]);
        all[c].current.push_back(s.current[i]);
      }
    }
  }
  std::vector<float> scratch;
  for (int c = 0; c < 3; ++c)
    if (all[c].reference.size() >= kOverallSamplesMin) light.overall[c] = RobustFit(all[c], scratch);
  for (int region = 0; region < kRegions; ++region) {
    PixelLight& own = light.regions[region];
    own = light.overall;
    const std::array<Samples, 3>& samples = regionSamples[region];
    if (std::any_of(samples.begin(), samples.end(), [](const Samples& s) { return s.reference.size() < kRegionSamplesMin; }))
      continue;
    double overallInliers = 0.0, ownInliers = 0.0;
    for (int c = 0; c < 3; ++c) overallInliers += InlierShare(samples[c], light.overall[c]);
    // The shares are at most 1 each: where the whole area's fit leaves no room for the gain
    // asked, the region's own fit could not be taken, and is not made.
    if (!(overallInliers + 3 * kRegionGainInInliers < 3.0)) continue;
    PixelLight fitted = light.overall;
    for (int c = 0; c < 3; ++c) {
      fitted[c] = RobustFit(samples[c], scratch);
      ownInliers += InlierShare(samples[c], fitted[c]);
    }
    if (ownInliers > overallInliers + 3 * kRegionGainInInliers) own = fitted;
  }
  return light;
}

namespace {

[[gnu::always_inline]] inline BYTE PredictValue(int value, int current, int gain, int offset) {
  int guess = (value * gain + offset) >> 8;
  guess = guess < 0 ? 0 : guess;
  guess = guess > 255 ? 255 : guess;
  const int low = guess < current ? guess : current;
  const int high = guess > current ? guess : current;
  guess = value <= kClippedLow ? low : guess;
  guess = value >= kClippedHigh ? high : guess;
  return static_cast<BYTE>(guess);
}

// The offsets carry the rounding's half.
template <int kBytesPerPixel>
[[gnu::always_inline]] inline void PredictPixels(const BYTE* __restrict a, const BYTE* __restrict b,
                                                 BYTE* __restrict out, int first, int end,
                                                 const std::array<FixedLight, 3>& light) {
  const int g0 = light[0].gain, g1 = light[1].gain, g2 = light[2].gain;
  const int o0 = light[0].offset + 128, o1 = light[1].offset + 128, o2 = light[2].offset + 128;
  a += static_cast<std::size_t>(first) * kBytesPerPixel;
  b += static_cast<std::size_t>(first) * kBytesPerPixel;
  out += static_cast<std::size_t>(first) * kBytesPerPixel;
  const int count = end - first;
  for (int x = 0; x < count; ++x) {
    const int p = x * kBytesPerPixel;
    out[p] = PredictValue(a[p], b[p], g0, o0);
    out[p + 1] = PredictValue(a[p + 1], b[p + 1], g1, o1);
    out[p + 2] = PredictValue(a[p + 2], b[p + 2], g2, o2);
    if constexpr (kBytesPerPixel == 4) out[p + 3] = a[p + 3];
  }
}

// The parts of a correction, in the order of the vector walk's words.
enum WordPart { kGainSixteenfold, kOffsetSixteenths, kWordParts };
constexpr int kWordsPerPart = 16;
constexpr int kWordSets = 3 * 2;  // three registers, two halves of their lanes

// Whether the words hold the correction exactly, and no sum of PredictedDistances leaves its
// 16 bits; the fit's own limits (gains up to 4, offsets up to 128 levels) always do.
bool FitsWords(const std::array<FixedLight, 3>& light) {
  return std::all_of(light.begin(), light.end(), [](const FixedLight& c) {
    return c.gain >= 0 && c.gain <= 1024 && c.offset >= -32768 && c.offset <= 32768 && c.offset % 16 == 0;
  });
}

#if defined(__x86_64__)
// Register r of a step holds bytes 16 r to 16 r + 15 of each 48 in its lanes (see
// ThreeByteStepsAvx2::Register), so both lanes repeat one channel pattern. Half 0 takes the low
// eight bytes of each lane as words, half 1 the high ones.
void SpreadOverWords(const std::array<FixedLight, 3>& light, std::int16_t* words) {
  for (int set = 0; set < kWordSets; ++set) {
    std::int16_t* parts = words + set * kWordParts * kWordsPerPart;
    for (int i = 0; i < kWordsPerPart; ++i) {
      const FixedLight& c = light[static_cast<std::size_t>(ThreeByteStepsAvx2::ChannelOf(set / 2, 8 * (set % 2) + i % 8))];
      parts[kGainSixteenfold * kWordsPerPart + i] = static_cast<std::int16_t>(c.gain << 4);
      // The offset is whole sixteenths; the rounding's half, as PredictPixels adds it, is 8 more.
      parts[kOffsetSixteenths * kWordsPerPart + i] = static_cast<std::int16_t>((c.offset + 128) / 16);
    }
  }
}

// A step's byte distances from the reference predicted in the registers, as 16-bit words, so
// that no predicted byte goes through memory. With the value v in a word's high byte, the
// unsigned high product with 16 g is (v g) / 16 rounded down; with the offset o = 16 s (the
// rounding's half included), ((v g) / 16 + s) >> 4 is (v g + o) >> 8 exactly, since the 4 bits
// the product drops cannot carry into the 8 the rule drops. Packing to bytes saturates to
// 0..255. Where the reference was clipped low, the prediction is at most the current value,
// so only the current value's excess over the guess is a distance; clipped high, only the
// guess's excess over the current value.
struct PredictedDistances {
  const std::int16_t* words;  // kWordSets x kWordParts x kWordsPerPart

  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Part(const std::int16_t* parts, WordPart which) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(parts + which * kWordsPerPart));
  }

  [[gnu::target("avx2"), gnu::always_inline]] inline __m256i operator()(const BYTE* reference, const BYTE* current,
                                                                        int r) const {
    const __m256i v = ThreeByteStepsAvx2::Register(reference, r);
    const __m256i c = ThreeByteStepsAvx2::Register(current, r);
    const __m256i zero = _mm256_setzero_si256();
    __m256i guesses[2];
    for (int half = 0; half < 2; ++half) {
      const std::int16_t* parts = words + (2 * r + half) * kWordParts * kWordsPerPart;
      const __m256i value = half == 0 ? _mm256_unpacklo_epi8(zero, v) : _mm256_unpackhi_epi8(zero, v);
      const __m256i sixteenths = _mm256_mulhi_epu16(value, Part(parts, kGainSixteenfold));
      guesses[half] = _mm256_srai_epi16(_mm256_add_epi16(sixteenths, Part(parts, kOffsetSixteenths)), 4);
    }
    const __m256i guess = _mm256_packus_epi16(guesses[0], guesses[1]);
    // Unsigned byte comparisons as signed ones, the sign bit flipped.
    const __m256i flipped = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i aboveLow = _mm256_cmpgt_epi8(flipped, _mm256_set1_epi8(static_cast<char>(kClippedLow ^ 0x80)));
    const __m256i high = _mm256_cmpgt_epi8(flipped, _mm256_set1_epi8(static_cast<char>((kClippedHigh - 1) ^ 0x80)));
    return _mm256_or_si256(_mm256_and_si256(aboveLow, _mm256_subs_epu8(guess, c)),
                           _mm256_andnot_si256(high, _mm256_subs_epu8(c, guess)));
  }
};
#endif

}  // namespace

bool LightChange::IsNone() const {
  for (const PixelLight& region : regions)
    for (const ChannelLight& c : region)
      if (std::fabs(c.gain - 1.0f) > 0.002f || std::fabs(c.offset) > 0.25f) return false;
  return true;
}

ReferencePredictor::ReferencePredictor(const LightChange& light, const FramePixelLayout& layout)
    : width_(layout.width), height_(layout.height), bytesPerPixel_(layout.bytesPerPixel) {
  bool wordsFit = true;
  for (std::size_t region = 0; region < regions_.size(); ++region) {
    for (int c = 0; c < 3; ++c) {
      const ChannelLight& fit = light.regions[region][c];
      regions_[region].channels[c] = {static_cast<int>(std::lround(fit.gain * 256.0f)),
                                      16 * static_cast<int>(std::lround(fit.offset * 16.0f))};
    }
    wordsFit = wordsFit && FitsWords(regions_[region].channels);
#if defined(__x86_64__)
    SpreadOverWords(regions_[region].channels, &regions_[region].words[0][0][0]);
#endif
  }
#if defined(__x86_64__)
  inRegisters_ = wordsFit && bytesPerPixel_ == 3 && __builtin_cpu_supports("avx2");
#else
  (void)wordsFit;
#endif
}

template <typename Span>
void ReferencePredictor::ForEachRegionOfRow(int row, Span&& span) const {
  const int down = RegionOf(row, 0, width_, height_) / LightChange::kRegionColumns;
  for (int across = 0; across < LightChange::kRegionColumns; ++across)
    span(regions_[down * LightChange::kRegionColumns + across], FirstColumnOf(across, width_),
         FirstColumnOf(across + 1, width_));
}

void ReferencePredictor::PredictRow(const BYTE* reference, const BYTE* current, int row, BYTE* predicted) const {
  if (bytesPerPixel_ < 3) {
    std::copy_n(reference, static_cast<std::size_t>(width_) * bytesPerPixel_, predicted);
    return;
  }
  ForEachRegionOfRow(row, [&](const RegionLight& light, int first, int end) {
    if (bytesPerPixel_ == 4) {
      PredictPixels<4>(reference, current, predicted, first, end, light.channels);
    } else {
      PredictPixels<3>(reference, current, predicted, first, end, light.channels);
    }
  });
}

PixelCounts ReferencePredictor::MarkRow(const BYTE* reference, const BYTE* current, const BYTE* cells, int row,
                                        BYTE threshold, BYTE* changed, BYTE* predicted) const {
  if (!inRegisters_) {
    PredictRow(reference, current, row, predicted);
    return MarkChangedRow(predicted, current, cells, width_, bytesPerPixel_, threshold, changed);
  }
  PixelCounts marks;
#if defined(__x86_64__)
  ForEachRegionOfRow(row, [&](const RegionLight& light, int first, int end) {
    // The region's whole steps in the registers, its last pixels by the rule.
    const int steps = (end - first) / static_cast<int>(ThreeByteStepsAvx2::kPixels);
    const int rest = first + steps * static_cast<int>(ThreeByteStepsAvx2::kPixels);
    const auto at = static_cast<std::size_t>(first) * 3;
    marks += ThreeByteStepsAvx2::Mark(reference + at, current + at, cells + first, static_cast<std::size_t>(steps),
                                      ThreeByteStepsAvx2::ChangedSum(threshold), changed + first,
                                      PredictedDistances{&light.words[0][0][0]});
    if (rest == end) return;
    PredictPixels<3>(reference, current, predicted, rest, end, light.channels);
    const auto restAt = static_cast<std::size_t>(rest) * 3;
    marks += MarkChangedRow(predicted + restAt, current + restAt, cells + rest, end - rest, 3, threshold,
                            changed + rest);
  });
#endif
  return marks;
}
