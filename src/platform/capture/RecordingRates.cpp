/*
 * Estimates the bytes that one second of recording needs, with one formula for each kind of
 * compression and a fixed amount added for sound.
 */
#include "platform/capture/RecordingRates.h"

#include <algorithm>
#include <cmath>

#include "platform/capture/VideoEncoders.h"

namespace capture {
namespace {

constexpr double kMotionJpegBitsPerPixel = 3;
constexpr std::uint64_t kSoundBytesPerSecond = 44100 * 2 * 2;

}  // namespace

std::uint64_t RecordingBytesPerSecond(FrameSize size, double framesPerSecond, const Compression& compression,
                                      bool withSound) {
  const double pixelsPerSecond = static_cast<double>(size.width) * size.height * framesPerSecond;
  double video = 0;
  switch (compression.kind) {
    // A row 642 pixels wide has 1926 bytes and takes 1928.
    case Compression::Kind::kUncompressed:
      // 24-bit DIB rows padded to 4 bytes.
      video = static_cast<double>((3 * static_cast<std::uint64_t>(size.width) + 3) & ~std::uint64_t{3}) * size.height *
              framesPerSecond;
      break;
    case Compression::Kind::kMotionJpeg:
      video = pixelsPerSecond * kMotionJpegBitsPerPixel / 8;
      break;
    case Compression::Kind::kH264:
      // The rate is limited before the cast because a double beyond int's range has no defined
      // conversion. 1280 x 720 at 30 gives 13824 kbit/s, or 1728000 bytes.
      video = static_cast<double>(H264KilobitsPerSecond(static_cast<int>(std::min(pixelsPerSecond, 2e9)))) * 1000 / 8;
      break;
  }
  return static_cast<std::uint64_t>(std::ceil(video)) + (withSound ? kSoundBytesPerSecond : 0);
}

}  // namespace capture
