#include "platform/capture/DeviceControls.h"

#include "platform/capture/DeviceCameraIdentity.h"
#include "platform/capture/DeviceControlsColorBalance.h"
#include "platform/capture/DeviceControlsV4l2.h"

namespace capture {

// The V4L2 node tells ranges, defaults and every control the camera has, where the element's
// colour balance knows a few of them and no defaults.
std::unique_ptr<DeviceControls> DiscoverControls(GstDevice* device, GstElement* source) {
  const std::string node = V4l2NodeOf(device);
  if (!node.empty()) {
    if (std::unique_ptr<DeviceControls> controls = OpenV4l2Controls(node)) return controls;
  }
  return MakeColorBalanceControls(source);
}

}  // namespace capture
