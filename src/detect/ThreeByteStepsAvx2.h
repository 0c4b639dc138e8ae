#pragma once
// The AVX2 walk over three-byte pixels that the comparison counts with and the detector
// options mark with. How a step's byte distances come about is the caller's: between the
// frames as they are, or from the reference as another light would show it, worked out in the
// registers themselves.

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "detect/FrameComparison.h"
#include "platform/WindowsTypes.h"

// Three-byte pixels, 32 of them (96 bytes) at a time. Each 128-bit lane holds 16 pixels in
// three registers; blends gather each channel's bytes into one register, and shuffles put them
// in pixel order as 16-bit words, so one pass adds, compares and counts.
struct ThreeByteStepsAvx2 {
  static constexpr std::size_t kPixels = 32;

  // A pixel's difference, its three distances' sum divided by 3 and rounded down, exceeds the
  // threshold T exactly when the sum reaches this.
  static constexpr unsigned ChangedSum(BYTE threshold) { return 3 * (threshold + 1u); }

  using Lane = std::array<std::uint8_t, 16>;

  // Byte j of register r (0, 1, 2) of a lane is byte 16 r + j of its 48: channel (16 r + j) % 3.
  static constexpr int ChannelOf(int registerIndex, int j) { return (16 * registerIndex + j) % 3; }

  static constexpr Lane BlendMask(int registerIndex, int channel) {
    Lane mask{};
    for (int j = 0; j < 16; ++j) mask[j] = ChannelOf(registerIndex, j) == channel ? 0x80 : 0;
    return mask;
  }

  // After the blends, byte j of channel c's register is pixel (16 r + j) / 3 for the register r
  // that holds channel c at j. The shuffle takes pixels `first` to `first` + 7 as words.
  static constexpr Lane PixelOrder(int channel, int first) {
    Lane order{};
    for (int j = 0; j < 16; ++j) {
      for (int r = 0; r < 3; ++r) {
        if (ChannelOf(r, j) != channel) continue;
        const int pixel = (16 * r + j) / 3 - first;
        if (pixel >= 0 && pixel < 8) order[2 * pixel] = static_cast<std::uint8_t>(j);
      }
    }
    for (int p = 0; p < 8; ++p) order[2 * p + 1] = 0x80;  // the high byte is zero
    return order;
  }

  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Both(const Lane& lane) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lane.data())));
  }

  // Bytes 16 r to 16 r + 15 of the first 48 in the low lane, of the next 48 in the high lane.
  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Register(const BYTE* bytes, int r) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 48 + 16 * r));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }

  // The byte distances of register r between the frames as they are stored.
  struct StoredDistances {
    [[gnu::target("avx2"), gnu::always_inline]] inline __m256i operator()(const BYTE* reference, const BYTE* current,
                                                                          int r) const {
      const __m256i a = Register(reference, r);
      const __m256i b = Register(current, r);
      return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    }
  };

  // The blends and shuffles of one walk, and the sum a changed pixel exceeds.
  struct Constants {
    __m256i blends[3][2];
    __m256i orders[3][2];
    __m256i unchangedSum;
  };

  [[gnu::target("avx2"), gnu::always_inline]] static inline Constants MakeConstants(unsigned changedSum) {
    static constexpr Lane kBlends[3][2] = {{BlendMask(1, 0), BlendMask(2, 0)},
                                           {BlendMask(1, 1), BlendMask(2, 1)},
                                           {BlendMask(1, 2), BlendMask(2, 2)}};
    static constexpr Lane kOrders[3][2] = {{PixelOrder(0, 0), PixelOrder(0, 8)},
                                           {PixelOrder(1, 0), PixelOrder(1, 8)},
                                           {PixelOrder(2, 0), PixelOrder(2, 8)}};
    Constants constants;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 2; ++i) {
        constants.blends[c][i] = Both(kBlends[c][i]);
        constants.orders[c][i] = Both(kOrders[c][i]);
      }
    }
    constants.unchangedSum = _mm256_set1_epi16(static_cast<short>(changedSum - 1));
    return constants;
  }

  // 0xFF for each of the 32 pixels whose distance sum reaches the changed sum, in pixel order.
  template <typename Distances>
  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i ChangedPixels(const BYTE* reference,
                                                                                  const BYTE* current,
                                                                                  const Constants& k,
                                                                                  const Distances& distancesOf) {
    const __m256i distances[3] = {distancesOf(reference, current, 0), distancesOf(reference, current, 1),
                                  distancesOf(reference, current, 2)};
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = zero;
    __m256i high = zero;
    for (int c = 0; c < 3; ++c) {
      const __m256i channel = _mm256_blendv_epi8(_mm256_blendv_epi8(distances[0], distances[1], k.blends[c][0]),
                                                 distances[2], k.blends[c][1]);
      low = _mm256_add_epi16(low, _mm256_shuffle_epi8(channel, k.orders[c][0]));
      high = _mm256_add_epi16(high, _mm256_shuffle_epi8(channel, k.orders[c][1]));
    }
    // Pixel order in each lane, as the cells lie.
    return _mm256_packs_epi16(_mm256_cmpgt_epi16(low, k.unchangedSum), _mm256_cmpgt_epi16(high, k.unchangedSum));
  }

  [[gnu::target("avx2")]] static void Count(const BYTE* reference, const BYTE* current, const BYTE* cells,
                                            std::size_t steps, unsigned changedSum, PixelCounts& counts) {
    const Constants k = MakeConstants(changedSum);
    const __m256i zero = _mm256_setzero_si256();
    // Byte counters, one pixel per step each: a piece has at most 8 steps.
    __m256i unselectedCount = zero;
    __m256i changedCount = zero;
    for (std::size_t step = 0; step < steps; ++step, reference += 96, current += 96, cells += 32) {
      const __m256i changedPixels = ChangedPixels(reference, current, k, StoredDistances{});
      const __m256i unselected =
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), zero);
      unselectedCount = _mm256_sub_epi8(unselectedCount, unselected);
      changedCount = _mm256_sub_epi8(changedCount, _mm256_andnot_si256(unselected, changedPixels));
    }
    counts.tested += static_cast<std::int32_t>(steps * kPixels) - Total(unselectedCount);
    counts.changed += Total(changedCount);
  }

  // Writes 1 for each selected changed pixel of `steps` steps, 0 for every other; returns how
  // many it marked.
  template <typename Distances = StoredDistances>
  [[gnu::target("avx2")]] static PixelCounts Mark(const BYTE* reference, const BYTE* current, const BYTE* cells,
                                               std::size_t steps, unsigned changedSum, BYTE* changed,
                                               const Distances& distancesOf = {}) {
    const Constants k = MakeConstants(changedSum);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    // A copy of its own, which the marks written cannot alias, stays in registers.
    const Distances distances = distancesOf;
    PixelCounts marks;
    for (std::size_t step = 0; step < steps;) {
      // Byte counters, one pixel per step each, emptied before they could overflow.
      const std::size_t counted = std::min<std::size_t>(steps - step, 255);
      __m256i unselectedCount = zero;
      __m256i markedCount = zero;
      for (const std::size_t end = step + counted; step < end;
           ++step, reference += 96, current += 96, cells += 32, changed += 32) {
        const __m256i unselected =
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), zero);
        const __m256i mark =
            _mm256_and_si256(_mm256_andnot_si256(unselected, ChangedPixels(reference, current, k, distances)), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(changed), mark);
        unselectedCount = _mm256_sub_epi8(unselectedCount, unselected);
        markedCount = _mm256_add_epi8(markedCount, mark);
      }
      marks.tested += static_cast<std::int32_t>(counted * kPixels) - Total(unselectedCount);
      marks.changed += Total(markedCount);
    }
    return marks;
  }

  [[gnu::target("avx2"), gnu::always_inline]] static inline std::int32_t Total(__m256i byteCounts) {
    const __m256i sums = _mm256_sad_epu8(byteCounts, _mm256_setzero_si256());
    return static_cast<std::int32_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                     _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
};

#endif
