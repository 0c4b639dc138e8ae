/*
 * Reads a GstDevice's property structure to tell which camera it is, which V4L2 node it sits on
 * and how to describe its driver. Each public function fetches its own copy of the properties and
 * looks keys up through StringProperty, where earlier keys win. A null structure, a missing key
 * and an empty string all count as "not told", so a device without properties yields empty or
 * fallback texts rather than a failure.
 */
#include "platform/capture/DeviceCameraIdentity.h"

#include <gst/gst.h>

#include <initializer_list>
#include <memory>

#include "platform/GstHandles.h"

namespace capture {
namespace {

// The first of `keys` that the device's properties hold as a non-empty string.
std::string StringProperty(const GstStructure* properties, std::initializer_list<const char*> keys) {
  if (properties == nullptr) return {};
  for (const char* key : keys) {
    const gchar* value = gst_structure_get_string(properties, key);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The v4l2 provider gives the kernel driver's version as one number, 8 bits per part.
std::string DriverVersion(const GstStructure* properties) {
  guint number = 0;
  if (properties != nullptr && gst_structure_get_uint(properties, "v4l2.device.version", &number)) {
    // For example 393472 is 0x060100, which reads as "6.1.0".
    return std::to_string(number >> 16) + "." + std::to_string((number >> 8) & 0xFF) + "." +
           std::to_string(number & 0xFF);
  }
  return StringProperty(properties, {"api.v4l2.cap.version"});
}

struct StructureFree {
  void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
using Properties = std::unique_ptr<GstStructure, StructureFree>;

}  // namespace

DeviceIdentity IdentityOf(GstDevice* device) {
  const Properties properties(gst_device_get_properties(device));
  const platform::GCharPtr name(gst_device_get_display_name(device));
  return {StringProperty(properties.get(), {"device.path", "api.v4l2.path", "object.path", "node.name",
                                            "api.libcamera.id"}),
          StringProperty(properties.get(), {"device.api"}), name != nullptr ? name.get() : ""};
}

bool SameCamera(const DeviceIdentity& a, const DeviceIdentity& b) {
  // Two cameras of one model share API and name, so paths decide alone when both are known. The
  // relation is not transitive: an identity without a path can match two cameras whose paths
  // differ, so it cannot serve as a sorting or map key.
  if (!a.path.empty() && !b.path.empty()) return a.path == b.path;
  return a.api == b.api && a.name == b.name;
}

std::string V4l2NodeOf(GstDevice* device) {
  const Properties properties(gst_device_get_properties(device));
  const std::string api = StringProperty(properties.get(), {"device.api"});
  if (api == "v4l2") return StringProperty(properties.get(), {"device.path", "api.v4l2.path"});
  return StringProperty(properties.get(), {"api.v4l2.path"});
}

std::string VersionTextOf(GstDevice* device) {
  const Properties properties(gst_device_get_properties(device));
  std::string text;
  for (const std::string& part :
       {StringProperty(properties.get(), {"device.api"}),
        StringProperty(properties.get(), {"v4l2.device.driver", "api.v4l2.cap.driver"}),
        DriverVersion(properties.get())}) {
    // A part the device does not tell leaves no stray space: without a driver name the text is
    // "v4l2 6.1.0".
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text.empty() ? std::string("video source") : text;
}

}  // namespace capture
