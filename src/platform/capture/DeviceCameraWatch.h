#pragma once
// The program's one device monitor: the cameras it lists, and a watch that tells when one
// leaves it (it was unplugged), so that its frames stop even when its source element keeps
// quiet about it (a PipeWire camera does).

#include <functional>
#include <memory>
#include <vector>

#include "platform/GstHandles.h"

namespace capture {

using GstDevicePtr = std::unique_ptr<GstDevice, platform::GstObjectUnref>;

// The video sources the monitor lists now, in its order. The first call starts it; it then
// runs until the program ends.
std::vector<GstDevicePtr> ListVideoSources();

class DeviceRemovalWatch {
 public:
  // Runs `onRemoved` when the monitor reports `device` (or the same camera, see SameCamera)
  // removed: on the thread of the provider that saw it, and never once the watch is gone.
  DeviceRemovalWatch(GstDevice* device, std::function<void()> onRemoved);
  ~DeviceRemovalWatch();
  DeviceRemovalWatch(const DeviceRemovalWatch&) = delete;
  DeviceRemovalWatch& operator=(const DeviceRemovalWatch&) = delete;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace capture
