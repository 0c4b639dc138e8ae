// Every driver the capture service knows, in driver-number order. A new kind of source is one
// more file and one more line here.

#include <cstddef>
#include <cstdlib>

#include "platform/capture/CaptureDriver.h"
#include "platform/capture/DeviceCamera.h"
#include "platform/capture/VirtualCamera.h"

namespace capture {
namespace {
constexpr std::size_t kMaxDrivers = 10;
}

std::vector<std::unique_ptr<CaptureDriver>> DiscoverDrivers() {
  std::vector<std::unique_ptr<CaptureDriver>> drivers;
  if (const char* setting = std::getenv("QUORVANE_VIRTUAL_CAMERA")) {
    drivers.push_back(std::make_unique<VirtualCamera>(setting));
  }
  // The camera asked for by name or device path comes first, so that it is the one connected.
  const char* preferred = std::getenv("QUORVANE_CAMERA");
  for (std::unique_ptr<CaptureDriver>& camera :
       DiscoverDeviceCameras(kMaxDrivers - drivers.size(), preferred != nullptr ? preferred : "")) {
    drivers.push_back(std::move(camera));
  }
  return drivers;
}

}  // namespace capture
