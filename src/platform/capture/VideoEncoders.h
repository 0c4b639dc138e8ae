#pragma once
// The encoder elements of a recording's video, made to the compression dialog's choice.

#include "platform/GstHandles.h"

namespace capture {

// jpegenc, quality 1 to 100 (clamped).
GstElement* MakeJpegEncoder(int quality);

// x264enc and the byte stream it gives, as a bin: constant quality from the dialog's 1 to 100,
// no B-frames, a key frame at least every `keyFrameInterval` frames, a speed that keeps up
// with `pixelsPerSecond` on two cores. Null when x264enc is missing.
GstElement* MakeH264Encoder(int quality, unsigned keyFrameInterval, int pixelsPerSecond);

// The x264 constant-quality factor (lower is better) of a dialog quality.
int H264QualityFactor(int quality);

// The rate that x264enc's constant quality is held below: half a bit a pixel, which only a
// noisy dark picture reaches, so that a recording cannot fill a disk by surprise.
unsigned H264KilobitsPerSecond(int pixelsPerSecond);

}  // namespace capture
