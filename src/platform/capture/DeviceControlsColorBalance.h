#pragma once
// A camera's controls through GStreamer's colour balance interface, for sources that offer
// their controls that way rather than on a V4L2 node.

#include <memory>

#include "platform/capture/DeviceControls.h"

namespace capture {

// The colour balance channels of `source`, or of an element inside it when it is a bin; null
// when it has none. Each channel's default is the value it holds now, since the interface has
// no defaults of its own: call this before changing any value.
std::unique_ptr<DeviceControls> MakeColorBalanceControls(GstElement* source);

}  // namespace capture
