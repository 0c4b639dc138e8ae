#pragma once
// Tells when a camera leaves GStreamer's device monitor (it was unplugged), so that its frames
// stop even when its source element keeps quiet about it.

#include <functional>
#include <memory>

#include "platform/GstHandles.h"

namespace capture {

class DeviceRemovalWatch {
 public:
  // Runs `onRemoved` when the monitor reports `device` (or the same camera, see SameCamera)
  // removed: on the thread of the provider that saw it, and never once the watch is gone.
  DeviceRemovalWatch(GstDevice* device, std::function<void()> onRemoved);
  ~DeviceRemovalWatch();
  DeviceRemovalWatch(const DeviceRemovalWatch&) = delete;
  DeviceRemovalWatch& operator=(const DeviceRemovalWatch&) = delete;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  const std::unique_ptr<GstDeviceMonitor, platform::GstObjectUnref> monitor_;
  bool started_ = false;
};

}  // namespace capture
