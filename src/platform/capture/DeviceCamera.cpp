#include "platform/capture/DeviceCamera.h"

#include <algorithm>
#include <tuple>

#include "platform/GStreamer.h"
#include "platform/capture/GstFramePipeline.h"

namespace capture {
namespace {

constexpr const char* kVideoSource = "Video/Source";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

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
    return std::to_string(number >> 16) + "." + std::to_string((number >> 8) & 0xFF) + "." +
           std::to_string(number & 0xFF);
  }
  return StringProperty(properties, {"api.v4l2.cap.version"});
}

// "v4l2 uvcvideo 6.1.0": the API, the driver and its version, as far as the device tells them.
std::string VersionText(const GstStructure* properties) {
  std::string text;
  for (const std::string& part : {StringProperty(properties, {"device.api"}),
                                  StringProperty(properties, {"v4l2.device.driver", "api.v4l2.cap.driver"}),
                                  DriverVersion(properties)}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text.empty() ? std::string("video source") : text;
}

struct Listed {
  GstDevice* device;
  std::string identity;
  std::string api;
  std::string name;
};

Listed Describe(GstDevice* device) {
  GstStructure* properties = gst_device_get_properties(device);
  gchar* name = gst_device_get_display_name(device);
  Listed listed{device,
                StringProperty(properties, {"device.path", "api.v4l2.path", "object.path", "node.name",
                                            "api.libcamera.id"}),
                StringProperty(properties, {"device.api"}), name != nullptr ? name : ""};
  g_free(name);
  if (properties != nullptr) gst_structure_free(properties);
  return listed;
}

}  // namespace

DeviceCamera::DeviceCamera(GstDevice* device) : device_(GST_DEVICE(gst_object_ref(device))) {
  gchar* name = gst_device_get_display_name(device_);
  name_ = CutUtf8(name != nullptr ? name : "", kMaxNameLength);
  g_free(name);
  GstStructure* properties = gst_device_get_properties(device_);
  version_ = CutUtf8(VersionText(properties), kMaxVersionLength);
  if (properties != nullptr) gst_structure_free(properties);
}

DeviceCamera::~DeviceCamera() {
  Disconnect();
  gst_object_unref(device_);
}

// device ! decodebin ! videoconvert ! appsink: decodebin passes raw formats straight on to
// videoconvert and decodes MJPEG with jpegdec.
bool DeviceCamera::Connect() {
  if (pipeline_) return true;
  platform::EnsureGStreamer();
  GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("device-camera")));
  GstElement* source = gst_device_create_element(device_, nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", GstFramePipeline::kSinkName);
  bool built = true;
  for (GstElement* element : {source, decoder, convert, sink}) {
    if (element != nullptr) {
      gst_bin_add(GST_BIN(pipeline), element);
    } else {
      built = false;
    }
  }
  built = built && gst_element_link(source, decoder) && gst_element_link(convert, sink);
  if (!built) {
    gst_object_unref(pipeline);
    return false;
  }
  // A camera is live: frames go out as they come rather than by the pipeline clock.
  g_object_set(sink, "sync", FALSE, nullptr);
  LinkVideoPadsTo(decoder, convert);
  pipeline_ = GstFramePipeline::Start(pipeline, false);
  return pipeline_ != nullptr;
}

void DeviceCamera::Disconnect() { pipeline_.reset(); }

bool DeviceCamera::GetName(std::string& name) const {
  name = name_;
  return true;
}

bool DeviceCamera::GetVersion(std::string& version) const {
  version = version_;
  return true;
}

bool DeviceCamera::GetCaps(CAPDRIVERCAPS& caps) const {
  caps.fHasOverlay = FALSE;
  caps.fHasDlgVideoSource = FALSE;
  caps.fHasDlgVideoFormat = FALSE;
  caps.fHasDlgVideoDisplay = FALSE;
  caps.fCaptureInitialized = pipeline_ ? TRUE : FALSE;
  caps.fDriverSuppliesPalettes = FALSE;
  return true;
}

FrameSize DeviceCamera::GetVideoSize() const { return pipeline_ ? pipeline_->VideoSize() : FrameSize{}; }

std::shared_ptr<const Frame> DeviceCamera::LatestFrame() const {
  return pipeline_ ? pipeline_->LatestFrame() : nullptr;
}

bool DeviceCamera::ShowSourceDialog(QWidget*) { return false; }
bool DeviceCamera::ShowFormatDialog(QWidget*) { return false; }
bool DeviceCamera::ShowDisplayDialog(QWidget*) { return false; }

std::vector<std::unique_ptr<CaptureDriver>> MakeDeviceCameras(GList* devices, std::size_t limit) {
  std::vector<Listed> sources;
  for (GList* item = devices; item != nullptr; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    if (gst_device_has_classes(device, kVideoSource)) sources.push_back(Describe(device));
  }
  std::stable_sort(sources.begin(), sources.end(), [](const Listed& a, const Listed& b) {
    return std::tie(a.identity, a.api, a.name) < std::tie(b.identity, b.api, b.name);
  });
  std::vector<std::unique_ptr<CaptureDriver>> cameras;
  for (const Listed& source : sources) {
    if (cameras.size() >= limit) break;
    cameras.push_back(std::make_unique<DeviceCamera>(source.device));
  }
  return cameras;
}

// Asking a monitor that was never started probes each provider once and returns, so a
// machine without cameras answers at once instead of waiting for devices to appear.
std::vector<std::unique_ptr<CaptureDriver>> DiscoverDeviceCameras(std::size_t limit) {
  platform::EnsureGStreamer();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, kVideoSource, nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  std::vector<std::unique_ptr<CaptureDriver>> cameras = MakeDeviceCameras(devices, limit);
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return cameras;
}

}  // namespace capture
