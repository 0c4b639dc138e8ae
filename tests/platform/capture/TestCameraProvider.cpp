/*
 * Test cameras are implemented here as two GObject types: a device that builds its element from a
 * pipeline description, and a provider that lists such devices. Plug and Unplug edit the list of
 * plugged devices and, while the provider is started, also announce the change through it. Devices
 * plugged before that are announced when it starts, or handed out by a probe. The lists and the
 * pointer to the started provider have no lock, so the functions below belong on one thread.
 */
#include "TestCameraProvider.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/GStreamer.h"

// The parent must stay the first member, since GObject hands out pointers to it that are cast back
// to this type. The camera owns the description and one reference to lastElement.
struct TestCamera {
  GstDevice parent;
  gchar* description;
  GstElement* lastElement;
  bool unplugged;
};
struct TestCameraClass {
  GstDeviceClass parent_class;
};
G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)

static GstElement* test_camera_create_element(GstDevice* device, const gchar* name) {
  auto* camera = reinterpret_cast<TestCamera*>(device);
  // As a vanished device node cannot be opened.
  if (camera->unplugged) return nullptr;
  // TRUE gives the bin ghost pads for the description's unlinked pads, so a caller can link it
  // like a single element.
  GstElement* bin = gst_parse_bin_from_description(camera->description, TRUE, nullptr);
  if (bin == nullptr) return nullptr;
  if (name != nullptr) gst_object_set_name(GST_OBJECT(bin), name);
  if (camera->lastElement != nullptr) gst_object_unref(camera->lastElement);
  // The extra reference does not sink the floating one, so the caller still receives a new element
  // in the usual floating state.
  camera->lastElement = GST_ELEMENT(gst_object_ref(bin));
  return bin;
}

static void test_camera_finalize(GObject* object) {
  auto* camera = reinterpret_cast<TestCamera*>(object);
  g_free(camera->description);
  if (camera->lastElement != nullptr) gst_object_unref(camera->lastElement);
  // Chaining up comes last, because the parent's finalize releases the object that holds these
  // fields.
  G_OBJECT_CLASS(test_camera_parent_class)->finalize(object);
}

static void test_camera_class_init(TestCameraClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = test_camera_create_element;
  G_OBJECT_CLASS(klass)->finalize = test_camera_finalize;
}

static void test_camera_init(TestCamera* camera) {
  camera->description = nullptr;
  camera->lastElement = nullptr;
  camera->unplugged = false;
}

// Every device made by Plug (full references), those of them plugged in, and the provider
// while monitors run it.
namespace {
std::vector<GstDevice*>& Made() {
  static std::vector<GstDevice*> devices;
  return devices;
}
// Holds borrowed pointers. They stay valid because Made keeps a reference to each device until
// ForgetAll has emptied this list.
std::vector<GstDevice*>& Plugged() {
  static std::vector<GstDevice*> devices;
  return devices;
}
GstDeviceProvider* running = nullptr;
}  // namespace

struct TestCameraProvider {
  GstDeviceProvider parent;
};
struct TestCameraProviderClass {
  GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(TestCameraProvider, test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* test_camera_provider_probe(GstDeviceProvider*) {
  GList* devices = nullptr;
  // The caller of a probe owns the list and a reference to each device in it, hence the added
  // reference.
  for (GstDevice* device : Plugged()) devices = g_list_append(devices, gst_object_ref(device));
  return devices;
}

// The provider forgets its devices itself when it stops.
static gboolean test_camera_provider_start(GstDeviceProvider* provider) {
  running = provider;
  for (GstDevice* device : Plugged()) gst_device_provider_device_add(provider, device);
  return TRUE;
}

static void test_camera_provider_stop(GstDeviceProvider*) { running = nullptr; }

static void test_camera_provider_class_init(TestCameraProviderClass* klass) {
  GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->probe = test_camera_provider_probe;
  provider->start = test_camera_provider_start;
  provider->stop = test_camera_provider_stop;
  gst_device_provider_class_set_static_metadata(provider, "Test cameras", "Source/Video", "Cameras made by the tests",
                                                "Quorvane");
}

static void test_camera_provider_init(TestCameraProvider*) {}

static gboolean RegisterProvider(GstPlugin* plugin) {
  return gst_device_provider_register(plugin, "quorvanetestcameras", GST_RANK_PRIMARY,
                                      test_camera_provider_get_type());
}

namespace test_cameras {

void EnsureProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    // GStreamer has to be initialised before a plugin can be registered with it.
    platform::EnsureGStreamer();
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "quorvanetestcameras", "Cameras for tests",
                               RegisterProvider, "1.0", "LGPL", "tests", "Quorvane", "https://quorvane.invalid/");
  });
}

Device MakeCamera(const CameraSetup& setup) {
  EnsureProvider();
  // The text form of a GstStructure begins with its name, so one is put before the fields. Text
  // that does not parse gives null, hence the check before freeing.
  GstStructure* properties = gst_structure_from_string(("properties, " + setup.properties).c_str(), nullptr);
  // The device monitor matches every device's caps against its filter, so none is without.
  GstCaps* caps = setup.caps.empty() ? gst_caps_new_any() : gst_caps_from_string(setup.caps.c_str());
  auto* camera = static_cast<TestCamera*>(g_object_new(test_camera_get_type(), "display-name", setup.name.c_str(),
                                                       "device-class", setup.deviceClass.c_str(), "properties",
                                                       properties, "caps", caps, nullptr));
  if (properties != nullptr) gst_structure_free(properties);
  gst_caps_unref(caps);
  camera->description = g_strdup(setup.element.c_str());
  // A new device has a floating reference; sinking it gives the returned pointer a reference of
  // its own to release.
  return Device(GST_DEVICE(gst_object_ref_sink(camera)));
}

GstDevice* Plug(const CameraSetup& setup) {
  GstDevice* device = MakeCamera(setup).release();
  Made().push_back(device);
  Replug(device);
  return device;
}

void Replug(GstDevice* device) {
  std::vector<GstDevice*>& plugged = Plugged();
  if (std::find(plugged.begin(), plugged.end(), device) != plugged.end()) return;
  // Cleared before the announcement, so a listener that reacts at once can already make an
  // element.
  reinterpret_cast<TestCamera*>(device)->unplugged = false;
  plugged.push_back(device);
  if (running != nullptr) gst_device_provider_device_add(running, device);
}

void Unplug(GstDevice* device) {
  std::vector<GstDevice*>& plugged = Plugged();
  const auto found = std::find(plugged.begin(), plugged.end(), device);
  if (found == plugged.end()) return;
  plugged.erase(found);
  reinterpret_cast<TestCamera*>(device)->unplugged = true;
  if (running != nullptr) gst_device_provider_device_remove(running, device);
}

void ForgetAll() {
  while (!Plugged().empty()) Unplug(Plugged().back());
  // Released after unplugging, while neither Plugged nor a running provider's list still names the
  // devices.
  for (GstDevice* device : Made()) gst_object_unref(device);
  Made().clear();
}

// Adds no reference: the pointer holds until the device makes another element or is finalized,
// unless the caller takes its own.
GstElement* LastElementOf(GstDevice* device) { return reinterpret_cast<TestCamera*>(device)->lastElement; }

}  // namespace test_cameras
