#include "detect/Median.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The median is found among the values of one bucket of a histogram with this many buckets,
// each kBucketScale-th of a unit wide: ratios near a gain and small distances spread over
// many of them. Larger values share the last bucket.
constexpr std::size_t kBuckets = 2048;
constexpr float kBucketScale = 128.0f;

constexpr float kTopValue = (kBuckets - 1) / kBucketScale;

// Never falls as the value rises, so the buckets keep the values' order; anything below 0
// counts as 0, so that no bucket lies outside the counts.
std::uint32_t BucketOf(float value) {
  const float below = value < kTopValue ? value : kTopValue;
  return static_cast<std::uint32_t>((below > 0.0f ? below : 0.0f) * kBucketScale);
}

#if defined(__x86_64__)
// The buckets of four values at once, by the same operations as BucketOf.
__m128i BucketsOf(const float* values, __m128 top, __m128 scale) {
  const __m128 below = _mm_min_ps(_mm_loadu_ps(values), top);
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_max_ps(below, _mm_setzero_ps()), scale));
}
#endif

}  // namespace

float MedianOf(std::span<const float> values, std::span<float> scratch) {
  const std::size_t size = values.size();
  if (size == 0) return 0.0f;
  // Two counts in turn, so that runs of equal buckets do not wait on each other's increments.
  std::array<std::array<std::uint32_t, kBuckets>, 2> counts{};
  std::size_t i = 0;
#if defined(__x86_64__)
  const __m128 top = _mm_set1_ps(kTopValue);
  const __m128 scale = _mm_set1_ps(kBucketScale);
  for (; i + 4 <= size; i += 4) {
    alignas(16) std::uint32_t buckets[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(buckets), BucketsOf(values.data() + i, top, scale));
    ++counts[0][buckets[0]];
    ++counts[1][buckets[1]];
    ++counts[0][buckets[2]];
    ++counts[1][buckets[3]];
  }
#endif
  for (; i < size; ++i) ++counts[i % 2][BucketOf(values[i])];
  std::size_t rank = size / 2;
  std::uint32_t bucket = 0;
  for (; counts[0][bucket] + counts[1][bucket] <= rank; ++bucket) rank -= counts[0][bucket] + counts[1][bucket];
  // The values of the median's bucket go to the front of `scratch`.
  std::span<float> middle = scratch;
  std::size_t kept = 0;
  i = 0;
#if defined(__x86_64__)
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(bucket));
  for (; i + 4 <= size; i += 4) {
    const int in = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(BucketsOf(values.data() + i, top, scale), wanted)));
    for (int k = 0; k < 4; ++k) {
      middle[kept] = values[i + k];
      kept += (in >> k) & 1;
    }
  }
#endif
  for (; i < size; ++i) {
    middle[kept] = values[i];
    kept += BucketOf(values[i]) == bucket;
  }
  // Often all of them are one value.
  const auto [low, high] = std::minmax_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(kept));
  if (*low == *high) return *low;
  const auto at = middle.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(middle.begin(), at, middle.begin() + static_cast<std::ptrdiff_t>(kept));
  return *at;
}
