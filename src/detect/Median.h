#pragma once
// The median of values that are never negative (ratios, distances), in two passes over them
// and a selection among the few that fall near it.

#include <span>

// The value at position size / 2 in sorted order, 0 for no values. `scratch` has room for as
// many values as `values`.
[[nodiscard]] float MedianOf(std::span<const float> values, std::span<float> scratch);
