#pragma once
// The sizes and rates the capture service accepts from outside (a camera, a video file played
// as a camera). Anything beyond is refused before it is used, so that no product of them can
// overflow: 8192 x 8192 x 4 bytes still fits in 32 bits.

#include <cstdint>
#include <string>

namespace capture {

inline constexpr std::int64_t kLargestVideoSide = 8192;
inline constexpr std::int64_t kFastestVideoRate = 1000;  // frames per second

// Nothing when `width` x `height` at `numerator` / `denominator` frames per second can be
// used; else why not, for an error line. A rate of 0 / d stands for "not said" and passes.
std::string VideoLimitProblem(std::int64_t width, std::int64_t height, std::int64_t numerator,
                              std::int64_t denominator);

}  // namespace capture
