#pragma once
// Cameras for tests, as GStreamer's device monitor lists them: the devices of a device provider
// registered by the tests, whose elements are pipeline descriptions (videotestsrc with a
// videobalance for controls of its own, an identity that fails, ...). Test thread only.

#include <gst/gst.h>

#include <memory>
#include <string>

namespace test_cameras {

struct CameraSetup {
  std::string name;
  std::string properties;  // device properties in GstStructure field form: "device.api=test, device.path=/t/0"
  std::string element;     // made into a bin with one source pad
  std::string caps;        // the formats the device announces; empty for ANY
  std::string deviceClass = "Video/Source";
};

struct DeviceUnref {
  void operator()(GstDevice* device) const { gst_object_unref(device); }
};
using Device = std::unique_ptr<GstDevice, DeviceUnref>;

// Registers the provider. The program's device monitor takes the providers there are when it
// starts, so tests call this before anything lists cameras.
void EnsureProvider();

// A device of that description that no provider lists.
Device MakeCamera(const CameraSetup& setup);

// A new device that the provider lists from now on; monitors that run report it added. The
// device lives until ForgetAll.
GstDevice* Plug(const CameraSetup& setup);
// As when the camera is unplugged: the provider no longer lists it, running monitors report
// it removed, and it makes no elements until Replug brings it back.
void Unplug(GstDevice* device);
void Replug(GstDevice* device);
// Unplugs and releases every device made by Plug.
void ForgetAll();

// The element the device made last (kept alive by the device), or null.
GstElement* LastElementOf(GstDevice* device);

}  // namespace test_cameras
