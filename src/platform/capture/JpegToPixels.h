#pragma once
// A GStreamer element that decodes a camera's Motion JPEG straight into the 24- or 32-bit pixels
// that the frame sink asks for (BGR or BGRx), with libjpeg-turbo's colour conversion. jpegdec
// decodes only into I420 here, and converting that to BGRx costs as much again as the decode
// itself (1080p, measured: 2.5 ms decode + 2.6 ms videoconvert, against 2.4 ms for this).
// Frames whose picture does not match the caps, or that do not decode, are dropped with a
// warning on the bus.

#include <gst/gst.h>

namespace capture {

// A new element (floating), or null.
GstElement* MakeJpegToPixels();

}  // namespace capture
