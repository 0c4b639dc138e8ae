#pragma once
// How many bytes a second of recording takes at most, by picture size, rate and compression:
// what a folder must hold for a recording of some length.

#include <cstdint>

#include "platform/capture/Compression.h"
#include "platform/capture/Frame.h"

namespace capture {

// Full frames exactly; Motion JPEG as 3 bits a pixel, which quality 85 stays below on camera
// pictures (bench/recording: about 1 bit); H.264 at the encoder's rate cap; sound as 16-bit
// stereo at 44.1 kHz.
std::uint64_t RecordingBytesPerSecond(FrameSize size, double framesPerSecond, const Compression& compression,
                                      bool withSound);

}  // namespace capture
