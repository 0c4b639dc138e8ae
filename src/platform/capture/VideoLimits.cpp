#include "platform/capture/VideoLimits.h"

namespace capture {

std::string VideoLimitProblem(std::int64_t width, std::int64_t height, std::int64_t numerator,
                              std::int64_t denominator) {
  if (width < 1 || height < 1 || width > kLargestVideoSide || height > kLargestVideoSide) {
    return "size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
  }
  // Both sides fit in 32 bits, so the product below cannot overflow 64.
  if (numerator < 0 || denominator <= 0 || numerator > kFastestVideoRate * denominator) {
    return "rate " + std::to_string(numerator) + "/" + std::to_string(denominator) + " is out of range";
  }
  return {};
}

}  // namespace capture
