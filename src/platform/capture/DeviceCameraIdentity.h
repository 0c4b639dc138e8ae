#pragma once
// How a camera is known whatever order the device monitor lists it in, and what its device
// properties tell about it.

#include <compare>
#include <string>

typedef struct _GstDevice GstDevice;

namespace capture {

struct DeviceIdentity {
  std::string path;  // the device node, PipeWire object or libcamera id; may be empty
  std::string api;   // "v4l2", "pipewire", "libcamera", ...
  std::string name;
  auto operator<=>(const DeviceIdentity&) const = default;
};

DeviceIdentity IdentityOf(GstDevice* device);

// True when both name the same camera: by its path where both have one, else by API and name.
bool SameCamera(const DeviceIdentity& a, const DeviceIdentity& b);

// The V4L2 node of the camera (also of a PipeWire camera on V4L2); empty when it has none.
std::string V4l2NodeOf(GstDevice* device);

// "v4l2 uvcvideo 6.1.0": the API, the driver and its version, as far as the device tells them.
std::string VersionTextOf(GstDevice* device);

}  // namespace capture
