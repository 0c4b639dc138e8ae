// The median of ratios and distances is the value a full ordering puts at the middle, however
// the values spread over the histogram's buckets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "detect/Median.h"

namespace {

// Gives the expected result by partial ordering. The vector is taken by value, so the reordering
// never reaches the caller's list. An even count yields the upper of the two middle values: with 4
// values, index 2, the third smallest.
float OrderedMedian(std::vector<float> values) {
  // Without this, an empty list would be read at index 0.
  if (values.empty()) return 0.0f;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// xorshift32: the same values on every run.
struct Noise {
  // Must not be zero, as shifts and XORs would then give zero forever.
  std::uint32_t state = 0x2545F491u;
  float Uniform(float high) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits fit a float exactly, so the quotient stays below 1 and the result below
    // `high`.
    return high * static_cast<float>(state >> 8) / 16777216.0f;
  }
};

TEST(MedianTest, IsTheMiddleValueInOrderForEverySpreadAndSize) {
  struct Spread {
    const char* name;
    // The int is the value's position in the list, for spreads that follow a pattern.
    std::function<float(Noise&, int)> value;
  };
  const Spread spreads[] = {
      {"all one value", [](Noise&, int) { return 2.25f; }},
      {"zeros and one value", [](Noise&, int i) { return i % 3 == 0 ? 0.0f : 1.5f; }},
      {"ratios around a gain", [](Noise& n, int) { return 1.3f + n.Uniform(0.01f); }},
      {"distances of a fit with outliers",
       [](Noise& n, int i) { return i % 4 == 0 ? n.Uniform(900.0f) : n.Uniform(3.0f); }},
      {"few distinct values in one bucket",
       [](Noise& n, int) { return 1.0f + static_cast<int>(n.Uniform(4.0f)) * 0.001f; }},
      {"most beyond the last bucket", [](Noise& n, int) { return 15.0f + n.Uniform(100.0f); }},
      {"rising", [](Noise&, int i) { return static_cast<float>(i) * 0.25f; }},
      {"falling", [](Noise&, int i) { return 5000.0f - static_cast<float>(i) * 0.5f; }},
  };
  for (const Spread& spread : spreads) {
    for (const int size : {1, 2, 3, 4, 5, 7, 8, 9, 150, 675, 8101}) {
      // Restarted for each size, so no case depends on those run before it.
      Noise noise;
      std::vector<float> values(static_cast<std::size_t>(size));
      for (int i = 0; i < size; ++i) values[static_cast<std::size_t>(i)] = spread.value(noise, i);
      const std::vector<float> before = values;
      std::vector<float> scratch(values.size());
      // Exact equality: averaging the middle pair would fail, as "rising" with 2 values expects
      // 0.25, not 0.125.
      EXPECT_EQ(MedianOf(values, scratch), OrderedMedian(values)) << spread.name << ", " << size << " values";
      EXPECT_EQ(values, before) << "the values stay as they were";
    }
  }
}

TEST(MedianTest, OfNoValuesIsZero) { EXPECT_EQ(MedianOf({}, {}), 0.0f); }

}  // namespace
