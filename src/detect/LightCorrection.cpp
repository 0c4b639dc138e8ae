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

namespace {

// About this many sample pixels over the whole area: plenty for twelve regions' estimates, and
// few enough that the estimate costs little beside the comparison.
constexpr double kSampleTarget = 8000.0;
// A region needs this many unclipped samples in a channel for an estimate of its own.
constexpr std::size_t kRegionSamplesMin = 150;
constexpr std::size_t kOverallSamplesMin = 50;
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

SampledRows LightSampleRows(const FramePixelLayout& layout) {
  const double pixels = static_cast<double>(layout.width) * layout.height;
  const int step = std::max(1, static_cast<int>(std::sqrt(pixels / kSampleTarget)));
  const int first = step / 2;
  return {first, step, layout.height > first ? (layout.height - 1 - first) / step + 1 : 0};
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
  const int step = sampled.step;
  // Room for every sample at once, as each vector would otherwise grow a dozen times.
  const std::size_t columns = static_cast<std::size_t>(layout.width / step + 1);
  const auto sampledRows = static_cast<std::size_t>(sampled.count);
  const std::size_t regionColumns = columns / LightChange::kRegionColumns + 2;
  const std::size_t regionRows = sampledRows / LightChange::kRegionRows + 2;
  for (int c = 0; c < 3; ++c)
    for (auto& region : regionSamples) region[c].Reserve(regionRows * regionColumns);
  for (int i = 0; i < sampled.count && i < static_cast<int>(rows.size()); ++i) {
    const int row = sampled.Row(i);
    const BYTE* cells = mask.cells.get() + static_cast<std::size_t>(row) * layout.width;
    for (int column = step / 2; column < layout.width; column += step) {
      if (!cells[column]) continue;
      const BYTE* a =
          rows[static_cast<std::size_t>(i)].reference + static_cast<std::size_t>(column) * layout.bytesPerPixel;
      const BYTE* b =
          rows[static_cast<std::size_t>(i)].current + static_cast<std::size_t>(column) * layout.bytesPerPixel;
      const int region = RegionOf(row, column, layout.width, layout.height);
      for (int c = 0; c < 3; ++c) {
        if (Clipped(a[c]) || Clipped(b[c])) continue;
        regionSamples[region][c].reference.push_back(a[c]);
        regionSamples[region][c].current.push_back(b[c]);
      }
    }
  }
  // The whole area's samples are the regions' together: no fit depends on their order.
  for (int c = 0; c < 3; ++c) {
    all[c].Reserve(sampledRows * columns);
    for (const auto& region : regionSamples) {
      const Samples& s = region[c];
      all[c].reference.insert(all[c].reference.end(), s.reference.begin(), s.reference.end());
      all[c].current.insert(all[c].current.end(), s.current.begin(), s.current.end());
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
enum WordPart { kGainWhole, kGainFraction, kOffsetWhole, kOffsetFraction, kWordParts };
constexpr int kWordsPerPart = 16;
constexpr int kWordSets = 3 * 2;  // three vectors, two halves of their lanes

// `words`: kWordSets x kWordParts x kWordsPerPart, see ReferencePredictor::RegionLight.
using PredictFunction = void (*)(const BYTE*, const BYTE*, BYTE*, int, int, const std::array<FixedLight, 3>&,
                                 const std::int16_t* words);

void PredictThreeBytePixels(const BYTE* a, const BYTE* b, BYTE* out, int first, int end,
                            const std::array<FixedLight, 3>& light, const std::int16_t*) {
  PredictPixels<3>(a, b, out, first, end, light);
}

void PredictFourBytePixels(const BYTE* a, const BYTE* b, BYTE* out, int first, int end,
                           const std::array<FixedLight, 3>& light, const std::int16_t*) {
  PredictPixels<4>(a, b, out, first, end, light);
}

// Half 0 takes the low eight bytes of each 128-bit lane as words, half 1 the high ones; word
// i of a half is byte 16 (i / 8) + 8 half + i % 8 of its 32-byte vector.
void SpreadOverWords(const std::array<FixedLight, 3>& light, std::int16_t* words) {
  for (int set = 0; set < kWordSets; ++set) {
    std::int16_t* parts = words + set * kWordParts * kWordsPerPart;
    for (int i = 0; i < kWordsPerPart; ++i) {
      const int byte = 32 * (set / 2) + 16 * (i / 8) + 8 * (set % 2) + i % 8;
      const FixedLight& c = light[byte % 3];
      const int offset = c.offset + 128;  // the rounding's half, as PredictPixels adds it
      parts[kGainWhole * kWordsPerPart + i] = static_cast<std::int16_t>(c.gain >> 8);
      parts[kGainFraction * kWordsPerPart + i] = static_cast<std::int16_t>(c.gain & 255);
      parts[kOffsetWhole * kWordsPerPart + i] = static_cast<std::int16_t>(offset >> 8);
      parts[kOffsetFraction * kWordsPerPart + i] = static_cast<std::int16_t>(offset & 255);
    }
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Part(const std::int16_t* parts, WordPart which) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(parts + which * kWordsPerPart));
}

// Three-byte pixels 32 bytes at a time, as 16-bit words; the channels repeat every 96 bytes, so
// each of three vectors has its own constants. With the gain g = 256 k + h (0 <= h < 256)
// and the offset with the rounding's half o = 256 q + r (0 <= r < 256),
// (v g + o) >> 8 = k v + q + ((h v + r) >> 8) exactly, and h v + r fits 16 bits. Packing to
// bytes saturates to 0..255, and the clipped values are taken care of as bytes.
[[gnu::target("avx2")]] void PredictThreeBytePixelsAvx2(const BYTE* a, const BYTE* b, BYTE* out, int first, int end,
                                                        const std::array<FixedLight, 3>& light,
                                                        const std::int16_t* words) {
  int x = first;
  const bool fits = std::all_of(light.begin(), light.end(), [](const FixedLight& c) {
    return c.gain >= 0 && c.gain <= 4096 && c.offset >= -65536 && c.offset <= 65536;
  });
  if (fits && end - first >= 32) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i clippedLow = _mm256_set1_epi8(static_cast<char>(kClippedLow));
    const __m256i clippedHigh = _mm256_set1_epi8(static_cast<char>(kClippedHigh));
    for (; x + 32 <= end; x += 32) {
      const std::size_t at = static_cast<std::size_t>(x) * 3;
      for (int set = 0; set < 3; ++set) {
        const std::size_t byte = at + 32 * static_cast<std::size_t>(set);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + byte));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + byte));
        __m256i guesses[2];
        for (int half = 0; half < 2; ++half) {
          const std::int16_t* parts = words + (2 * set + half) * kWordParts * kWordsPerPart;
          const __m256i value = half == 0 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
          const __m256i fractions = _mm256_mullo_epi16(value, Part(parts, kGainFraction));
          const __m256i fraction = _mm256_srli_epi16(_mm256_add_epi16(fractions, Part(parts, kOffsetFraction)), 8);
          const __m256i whole =
              _mm256_add_epi16(_mm256_mullo_epi16(value, Part(parts, kGainWhole)), Part(parts, kOffsetWhole));
          guesses[half] = _mm256_add_epi16(whole, fraction);
        }
        __m256i guess = _mm256_packus_epi16(guesses[0], guesses[1]);
        const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, clippedLow), v);
        const __m256i high = _mm256_cmpeq_epi8(_mm256_max_epu8(v, clippedHigh), v);
        guess = _mm256_blendv_epi8(guess, _mm256_min_epu8(guess, c), low);
        guess = _mm256_blendv_epi8(guess, _mm256_max_epu8(guess, c), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + byte), guess);
      }
    }
  }
  PredictPixels<3>(a, b, out, x, end, light);
}
#endif

// Chosen at the first call: a loader resolver would run before a sanitizer's runtime is ready.
PredictFunction PredictFor(int bytesPerPixel) {
  if (bytesPerPixel == 4) return PredictFourBytePixels;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return PredictThreeBytePixelsAvx2;
#endif
  return PredictThreeBytePixels;
}

}  // namespace

bool LightChange::IsNone() const {
  for (const PixelLight& region : regions)
    for (const ChannelLight& c : region)
      if (std::fabs(c.gain - 1.0f) > 0.002f || std::fabs(c.offset) > 0.25f) return false;
  return true;
}

ReferencePredictor::ReferencePredictor(const LightChange& light, const FramePixelLayout& layout)
    : width_(layout.width), height_(layout.height), bytesPerPixel_(layout.bytesPerPixel) {
  for (std::size_t region = 0; region < regions_.size(); ++region) {
    for (int c = 0; c < 3; ++c) {
      const ChannelLight& fit = light.regions[region][c];
      regions_[region].channels[c] = {static_cast<int>(std::lround(fit.gain * 256.0f)),
                                      static_cast<int>(std::lround(fit.offset * 256.0f))};
    }
    SpreadOverWords(regions_[region].channels, &regions_[region].words[0][0][0]);
  }
}

void ReferencePredictor::PredictRow(const BYTE* reference, const BYTE* current, int row, BYTE* predicted) const {
  if (bytesPerPixel_ < 3) {
    std::copy_n(reference, static_cast<std::size_t>(width_) * bytesPerPixel_, predicted);
    return;
  }
  const PredictFunction predict = PredictFor(bytesPerPixel_);
  const int down = RegionOf(row, 0, width_, height_) / LightChange::kRegionColumns;
  for (int across = 0; across < LightChange::kRegionColumns; ++across) {
    const RegionLight& light = regions_[down * LightChange::kRegionColumns + across];
    predict(reference, current, predicted, FirstColumnOf(across, width_), FirstColumnOf(across + 1, width_),
            light.channels, &light.words[0][0][0]);
  }
}
