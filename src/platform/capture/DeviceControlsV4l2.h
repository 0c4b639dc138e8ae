#pragma once
// The controls of a V4L2 device node, read and set with the V4L2 control requests on a file
// descriptor of their own, so that they work beside whichever element streams from the node.

#include <functional>
#include <memory>
#include <string>

#include "platform/capture/DeviceControls.h"

namespace capture {

// Answers one V4L2 request as ioctl(2) does: 0, or -1 when it fails.
using V4l2Request = std::function<int(unsigned long request, void* argument)>;

// The integer, boolean and menu controls that `request` reports and that can be set; null when
// there are none.
std::unique_ptr<DeviceControls> MakeV4l2Controls(V4l2Request request);

// Opens `devicePath` for its controls; null when it cannot be opened or has no controls.
std::unique_ptr<DeviceControls> OpenV4l2Controls(const std::string& devicePath);

}  // namespace capture
