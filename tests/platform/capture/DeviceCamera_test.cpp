#include "platform/capture/DeviceCamera.h"

#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/GStreamer.h"

// A camera as a device provider would announce it, whose element is any pipeline description.
struct FakeCamera {
  GstDevice parent;
  gchar* description;
};
struct FakeCameraClass {
  GstDeviceClass parent_class;
};

G_DEFINE_TYPE(FakeCamera, fake_camera, GST_TYPE_DEVICE)

static GstElement* fake_camera_create_element(GstDevice* device, const gchar* name) {
  GstElement* bin = gst_parse_bin_from_description(reinterpret_cast<FakeCamera*>(device)->description, TRUE, nullptr);
  if (bin != nullptr && name != nullptr) gst_object_set_name(GST_OBJECT(bin), name);
  return bin;
}

static void fake_camera_finalize(GObject* object) {
  g_free(reinterpret_cast<FakeCamera*>(object)->description);
  G_OBJECT_CLASS(fake_camera_parent_class)->finalize(object);
}

static void fake_camera_class_init(FakeCameraClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = fake_camera_create_element;
  G_OBJECT_CLASS(klass)->finalize = fake_camera_finalize;
}

static void fake_camera_init(FakeCamera* camera) { camera->description = nullptr; }

namespace {

using capture::CaptureDriver;
using capture::DeviceCamera;
using capture::FrameSize;
using namespace std::chrono_literals;

struct DeviceReference {
  void operator()(GstDevice* device) const { gst_object_unref(device); }
};
using Device = std::unique_ptr<GstDevice, DeviceReference>;

// `properties` in GstStructure text form without the name, e.g. "device.path=/dev/video0".
Device MakeDevice(const std::string& name, const char* deviceClass, const std::string& properties,
                  const char* element = "videotestsrc is-live=true") {
  platform::EnsureGStreamer();
  GstStructure* structure = gst_structure_from_string(("properties, " + properties).c_str(), nullptr);
  auto* device = static_cast<FakeCamera*>(g_object_new(fake_camera_get_type(), "display-name", name.c_str(),
                                                       "device-class", deviceClass, "properties", structure,
                                                       nullptr));
  if (structure != nullptr) gst_structure_free(structure);
  device->description = g_strdup(element);
  return Device(GST_DEVICE(gst_object_ref_sink(device)));
}

std::string NameOf(const CaptureDriver& driver) {
  std::string name;
  driver.GetName(name);
  return name;
}

std::string VersionOf(const CaptureDriver& driver) {
  std::string version;
  driver.GetVersion(version);
  return version;
}

std::shared_ptr<const capture::Frame> NextFrame(const CaptureDriver& driver) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (auto frame = driver.LatestFrame()) return frame;
    std::this_thread::sleep_for(20ms);
  }
  return nullptr;
}

TEST(DeviceCameraTest, NameAndVersionComeFromTheDevice) {
  struct Case {
    std::string displayName;
    std::string properties;
    std::string name;
    std::string version;
  };
  const std::string e = "\xC3\xA9";  // a two-byte character
  const std::vector<Case> cases = {
      {"USB Camera", "device.api=v4l2, v4l2.device.driver=uvcvideo, v4l2.device.version=(uint)393473",
       "USB Camera", "v4l2 uvcvideo 6.1.1"},
      {"Front", "device.api=pipewire, api.v4l2.cap.driver=uvcvideo, api.v4l2.cap.version=6.1.0", "Front",
       "pipewire uvcvideo 6.1.0"},
      {"Sensor", "device.api=libcamera", "Sensor", "libcamera"},
      {"Bare", "device.path=/dev/video3", "Bare", "video source"},
      {std::string(120, 'n'), "device.api=" + std::string(60, 'a'), std::string(99, 'n'), std::string(49, 'a')},
      {std::string(98, 'n') + e + "x", "device.api=v4l2", std::string(98, 'n'), "v4l2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    const Device device = MakeDevice(c.displayName, "Video/Source", c.properties);
    DeviceCamera camera(device.get());
    EXPECT_EQ(NameOf(camera), c.name);
    EXPECT_EQ(VersionOf(camera), c.version);
    CAPDRIVERCAPS caps;
    caps.fHasOverlay = caps.fHasDlgVideoSource = caps.fHasDlgVideoFormat = caps.fHasDlgVideoDisplay = TRUE;
    EXPECT_TRUE(camera.GetCaps(caps));
    EXPECT_EQ(caps.fHasOverlay, FALSE);
    EXPECT_EQ(caps.fHasDlgVideoSource, FALSE);
    EXPECT_EQ(caps.fHasDlgVideoFormat, FALSE);
    EXPECT_EQ(caps.fHasDlgVideoDisplay, FALSE);
    EXPECT_FALSE(camera.ShowSourceDialog(nullptr));
    EXPECT_FALSE(camera.ShowFormatDialog(nullptr));
    EXPECT_FALSE(camera.ShowDisplayDialog(nullptr));
  }
}

TEST(DeviceCameraTest, ConnectDecodesRawAndMotionJpegToFrames) {
  struct Case {
    const char* element;
    FrameSize size;
  };
  for (const Case& c :
       {Case{"videotestsrc is-live=true ! capsfilter caps=video/x-raw,format=I420,width=160,height=120", {160, 120}},
        Case{"videotestsrc is-live=true ! capsfilter caps=video/x-raw,format=NV12,width=176,height=144", {176, 144}},
        Case{"videotestsrc is-live=true ! capsfilter caps=video/x-raw,width=352,height=288 ! jpegenc", {352, 288}}}) {
    SCOPED_TRACE(c.element);
    const Device device = MakeDevice("Camera", "Video/Source", "device.api=v4l2", c.element);
    DeviceCamera camera(device.get());
    EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera.LatestFrame(), nullptr);
    ASSERT_TRUE(camera.Connect());
    EXPECT_TRUE(camera.Connect());
    EXPECT_EQ(camera.GetVideoSize(), c.size);
    const auto frame = NextFrame(camera);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, c.size.width);
    EXPECT_EQ(frame->height, c.size.height);
    camera.Disconnect();
    EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera.LatestFrame(), nullptr);
  }
}

TEST(DeviceCameraTest, ADeviceWhoseElementFailsDoesNotConnect) {
  const Device device = MakeDevice("Broken", "Video/Source", "device.api=v4l2", "no-such-element-here");
  DeviceCamera camera(device.get());
  EXPECT_FALSE(camera.Connect());
  EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
}

TEST(DeviceCameraTest, VideoSourcesAreOrderedByIdentityWhateverTheListing) {
  std::vector<Device> devices;
  devices.push_back(MakeDevice("Second", "Video/Source", "device.api=v4l2, device.path=/dev/video2"));
  devices.push_back(MakeDevice("Microphone", "Audio/Source", "device.api=alsa, device.path=/dev/snd/a"));
  devices.push_back(MakeDevice("First", "Video/Source", "device.api=v4l2, device.path=/dev/video0"));
  devices.push_back(MakeDevice("First again", "Video/Source", "device.api=pipewire, api.v4l2.path=/dev/video0"));
  devices.push_back(MakeDevice("Screen sink", "Video/Sink", "device.path=/dev/video1"));
  const std::vector<std::string> expected = {"First again", "First", "Second"};

  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "listed");
    GList* list = nullptr;
    for (const Device& device : devices) list = g_list_append(list, device.get());
    if (reversed) list = g_list_reverse(list);
    std::vector<std::string> names;
    for (const auto& camera : capture::MakeDeviceCameras(list, 10)) names.push_back(NameOf(*camera));
    EXPECT_EQ(names, expected);

    const auto limited = capture::MakeDeviceCameras(list, 2);
    ASSERT_EQ(limited.size(), 2u);
    EXPECT_EQ(NameOf(*limited[1]), "First");
    g_list_free(list);
  }
}

TEST(DeviceCameraTest, DiscoveryReturnsOnlyVideoSources) {
  // No camera is needed: on a machine without one the list is empty, and it must return.
  for (const auto& camera : capture::DiscoverDeviceCameras(10)) {
    EXPECT_NE(dynamic_cast<DeviceCamera*>(camera.get()), nullptr);
  }
  EXPECT_TRUE(capture::DiscoverDeviceCameras(0).empty());
}

}  // namespace
