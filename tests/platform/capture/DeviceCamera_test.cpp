/*
 * Runs the camera driver against GStreamer test sources that pose as devices. The first tests use
 * a DeviceCamera directly: what it reports before and after Connect, which format it starts in,
 * how it fails, and how discovery orders and filters devices. The later ones put the same cameras
 * behind a capture window and go through the cap calls, with dialogs answered by callbacks that
 * are set up beforehand. Frames arrive on their own time, so the tests wait for a new frame or for
 * frames to stop instead of counting on a moment.
 */
#include "platform/capture/DeviceCamera.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureWindowFixture.h"
#include "TestCameraProvider.h"
#include "fixtures/AviProbe.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/DeviceCameraDialogs.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/ui/WindowAccess.h"
#include "fixtures/WhenDialogOpens.h"

namespace {

using capture::CaptureDriver;
using capture::DeviceCamera;
using capture::FrameSize;
using test_cameras::CameraSetup;
using namespace std::chrono_literals;

// A camera with colour controls and three sizes, two encodings at the largest.
constexpr const char* kBalancedSource = "videotestsrc is-live=true ! videobalance";
// Braces list alternatives, so the first line stands for two formats at 640 x 480. The sizes run
// from large to small here, while the format dialog lists them from small to large. YUY2 stands
// before I420, so a camera that starts in I420 has not simply taken the first entry.
constexpr const char* kThreeSizes =
    "video/x-raw, format=(string){YUY2, I420}, width=(int)640, height=(int)480, framerate=(fraction)30/1; "
    "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, framerate=(fraction){30/1, 15/1}; "
    "video/x-raw, format=(string)I420, width=(int)160, height=(int)120, framerate=(fraction)30/1";

// The path takes part in the order in which discovery lists the cameras, so tests with several
// cameras give each its own.
CameraSetup BalancedCamera(const std::string& name = "Balanced Camera", const std::string& path = "/test/balanced") {
  return {name, "device.api=test, device.path=" + path, kBalancedSource, kThreeSizes};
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

// The overlay and dialog fields go in as TRUE, so a FALSE in the result was written by GetCaps and
// is not just a field it left alone.
CAPDRIVERCAPS CapsOf(const CaptureDriver& driver) {
  CAPDRIVERCAPS caps;
  caps.fHasOverlay = caps.fHasDlgVideoSource = caps.fHasDlgVideoFormat = caps.fHasDlgVideoDisplay = TRUE;
  EXPECT_TRUE(driver.GetCaps(caps));
  return caps;
}

// The mean of the three colour bytes over the whole picture, 0 to 255. Row(y) finds each row
// whatever its padding, and a fourth byte per pixel is left out. The frame must not be empty, as
// the sum is divided by its pixel count.
double MeanLevel(const capture::Frame& frame) {
  double sum = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* pixel = frame.Row(y) + frame.bytesPerPixel * x;
      sum += pixel[0] + pixel[1] + pixel[2];
    }
  }
  return sum / (3.0 * frame.width * frame.height);
}

// The raw format the device's element delivers now, "" when it has none.
std::string DeliveredFormat(GstDevice* device) {
  GstElement* element = test_cameras::LastElementOf(device);
  if (element == nullptr) return "";
  const platform::GstPadPtr pad(gst_element_get_static_pad(element, "src"));
  // A pad has no current caps until the pipeline has negotiated, so this is null for an element
  // that has not run yet.
  const platform::GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps.get())) return "";
  return gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
}

// Puts an error message on the bus of the running pipeline, as a failing source element does. The
// first text is the one that the camera's log line is checked for.
void PostErrorFrom(GstDevice* device) {
  GstElement* element = test_cameras::LastElementOf(device);
  ASSERT_NE(element, nullptr);
  GST_ELEMENT_ERROR(element, RESOURCE, READ, ("Could not read from resource."), ("No such device"));
}

// The cameras that a test makes are locals of its body, so they are gone before the destructor
// forgets the devices.
class DeviceCameraTest : public testing::Test {
 protected:
  DeviceCameraTest() { test_cameras::EnsureProvider(); }
  ~DeviceCameraTest() override { test_cameras::ForgetAll(); }
};

TEST_F(DeviceCameraTest, NameAndVersionComeFromTheDevice) {
  struct Case {
    std::string displayName;
    std::string properties;
    std::string name;
    std::string version;
  };
  // The last case needs it: 98 letters and these two bytes make 100, one more than the 99 that
  // fit. Cutting at 99 would leave half a character, so the name must end after the 98 letters.
  const std::string e = "\xC3\xA9";  // a two-byte character
  // Version numbers come packed or as text: 393473 is 6 * 65536 + 1 * 256 + 1, shown as 6.1.1,
  // while "6.1.0" is taken as it is. Without a driver the interface name stands alone, and without
  // that "video source" does. Long texts are cut to 99 bytes for the name and 49 for the version.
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
    const test_cameras::Device device =
        test_cameras::MakeCamera({c.displayName, c.properties, "videotestsrc is-live=true", ""});
    // Name and version are read without Connect, so a list of cameras can be shown without
    // starting any of them.
    DeviceCamera camera(device.get());
    EXPECT_EQ(NameOf(camera), c.name);
    EXPECT_EQ(VersionOf(camera), c.version);
  }
}

TEST_F(DeviceCameraTest, CapabilitiesFollowTheControlsAndFormats) {
  struct Case {
    const char* what;
    CameraSetup setup;
    BOOL source;
    BOOL format;
  };
  // The source dialog depends on the element having controls, the format dialog on there being
  // more than one format to choose from. Two rates of the same size and encoding are enough for
  // that.
  const std::vector<Case> cases = {
      {"controls, three sizes", BalancedCamera(), TRUE, TRUE},
      {"no controls, one format", {"Plain", "device.api=test", "videotestsrc is-live=true",
                                   "video/x-raw, format=I420, width=320, height=240, framerate=30/1"}, FALSE, FALSE},
      {"no controls, two rates", {"Rates", "device.api=test", "videotestsrc is-live=true",
                                  "video/x-raw, format=I420, width=320, height=240, framerate={30/1, 15/1}"}, FALSE,
       TRUE},
      {"controls, no formats", {"Bare", "device.api=test", kBalancedSource, ""}, TRUE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_cameras::Device device = test_cameras::MakeCamera(c.setup);
    DeviceCamera camera(device.get());
    EXPECT_EQ(CapsOf(camera).fCaptureInitialized, FALSE);
    EXPECT_EQ(CapsOf(camera).fHasDlgVideoSource, FALSE) << "controls are known once connected";
    ASSERT_TRUE(camera.Connect());
    const CAPDRIVERCAPS caps = CapsOf(camera);
    EXPECT_EQ(caps.fHasOverlay, FALSE);
    EXPECT_EQ(caps.fHasDlgVideoSource, c.source);
    EXPECT_EQ(caps.fHasDlgVideoFormat, c.format);
    EXPECT_EQ(caps.fHasDlgVideoDisplay, FALSE);
    EXPECT_EQ(caps.fCaptureInitialized, TRUE);
    EXPECT_FALSE(camera.ShowDisplayDialog(nullptr));
    // Without the dialog there is nothing to open: no modal loop may start here.
    if (!c.source) {
      EXPECT_FALSE(camera.ShowSourceDialog(nullptr));
    }
    if (!c.format) {
      EXPECT_FALSE(camera.ShowFormatDialog(nullptr));
    }
  }
}

TEST_F(DeviceCameraTest, ConnectDecodesRawAndMotionJpegToFrames) {
  struct Case {
    const char* element;
    const char* caps;
    FrameSize size;
  };
  // The first two cameras list no formats, so their size has to come from what the element
  // delivers. The third lists two widths for its JPEG pictures, and the camera is expected to
  // settle on 352.
  for (const Case& c : {
           Case{"videotestsrc is-live=true ! capsfilter caps=video/x-raw,format=I420,width=160,height=120", "",
                {160, 120}},
           Case{"videotestsrc is-live=true ! capsfilter caps=video/x-raw,format=NV12,width=176,height=144", "",
                {176, 144}},
           Case{"videotestsrc is-live=true ! jpegenc", "image/jpeg, width=(int){352, 704}, height=(int)288",
                {352, 288}},
       }) {
    SCOPED_TRACE(c.element);
    const test_cameras::Device device = test_cameras::MakeCamera({"Camera", "device.api=v4l2", c.element, c.caps});
    DeviceCamera camera(device.get());
    EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera.LatestFrame(), nullptr);
    ASSERT_TRUE(camera.Connect());
    // Connecting a camera that already runs succeeds and leaves it running.
    EXPECT_TRUE(camera.Connect());
    EXPECT_EQ(camera.GetVideoSize(), c.size);
    const FramePointer frame = NextFrame(camera);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, c.size.width);
    EXPECT_EQ(frame->height, c.size.height);
    camera.Disconnect();
    EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera.LatestFrame(), nullptr);
  }
}

TEST_F(DeviceCameraTest, StartsNearVgaInTheCheapestEncoding) {
  // YUY2 covers 640 x 480 through its ranges and is listed first, so size alone does not decide. A
  // picture takes 640 * 480 * 2 = 614400 bytes in YUY2 and 460800 in I420, which has one and a
  // half bytes per pixel, so I420 has to win.
  const std::string caps =
      "video/x-raw, format=(string)YUY2, width=(int)[160, 1920], height=(int)[120, 1080], framerate=(fraction)30/1; "
      "video/x-raw, format=(string)I420, width=(int)640, height=(int)480, framerate=(fraction)30/1; "
      "video/x-raw, format=(string)NV12, width=(int)1280, height=(int)720, framerate=(fraction)30/1";
  const test_cameras::Device device =
      test_cameras::MakeCamera({"Camera", "device.api=test", "videotestsrc is-live=true", caps});
  DeviceCamera camera(device.get());
  ASSERT_TRUE(camera.Connect());
  EXPECT_EQ(camera.GetVideoSize(), (FrameSize{640, 480}));
  EXPECT_EQ(DeliveredFormat(device.get()), "I420");
}

TEST_F(DeviceCameraTest, ADeviceThatFailsOrIsBusyDoesNotConnectAndSaysWhy) {
  // A missing element; a device that refuses its first picture, as a busy one does.
  struct Case {
    const char* element;
    const char* reason;
  };
  // The first pipeline cannot even be built. The second is built and then fails on its first
  // buffer, so Connect has to wait for a picture before it reports success. The element's name,
  // busy, is what the error line shows as its source.
  for (const Case& c : {Case{"no-such-element-here", "pipeline device-camera not built: cannot link"},
                        Case{"videotestsrc is-live=true ! identity name=busy error-after=1",
                             "GStreamer error from busy: Failed after iterations as requested."}}) {
    SCOPED_TRACE(c.element);
    const test_cameras::Device device = test_cameras::MakeCamera({"Broken", "device.api=test", c.element, ""});
    DeviceCamera camera(device.get());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(camera.Connect());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    EXPECT_NE(errors.find("quorvane: camera Broken does not start"), std::string::npos) << errors;
    EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera.LatestFrame(), nullptr);
    EXPECT_EQ(CapsOf(camera).fCaptureInitialized, FALSE);
    // Disconnect after a Connect that failed has to be harmless, as a caller may not know how far
    // it got.
    camera.Disconnect();
  }
}

TEST_F(DeviceCameraTest, VideoSourcesAreOrderedByIdentityWhateverTheListing) {
  std::vector<test_cameras::Device> devices;
  // The devices are held in the vector for the whole test, since the lists built below only borrow
  // them.
  const auto make = [&devices](const char* name, const char* deviceClass, const char* properties) {
    devices.push_back(test_cameras::MakeCamera({name, properties, "videotestsrc", "", deviceClass}));
  };
  make("Second", "Video/Source", "device.api=v4l2, device.path=/dev/video2");
  make("Microphone", "Audio/Source", "device.api=alsa, device.path=/dev/snd/a");
  make("First", "Video/Source", "device.api=v4l2, device.path=/dev/video0");
  make("First again", "Video/Source", "device.api=pipewire, api.v4l2.path=/dev/video0");
  make("Screen sink", "Video/Sink", "device.path=/dev/video1");
  // The microphone and the sink drop out by their class. Two entries share /dev/video0 and both
  // stay, the pipewire one before the v4l2 one.
  const std::vector<std::string> expected = {"First again", "First", "Second"};

  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "listed");
    GList* list = nullptr;
    // g_list_append takes no reference to the device, and g_list_free at the end of the round
    // frees the list's nodes alone.
    for (const test_cameras::Device& device : devices) list = g_list_append(list, device.get());
    if (reversed) list = g_list_reverse(list);
    std::vector<std::string> names;
    for (const auto& camera : capture::MakeDeviceCameras(list, 10)) names.push_back(NameOf(*camera));
    EXPECT_EQ(names, expected);

    // The limit cuts the list after sorting: the first two of the order remain, not the first two
    // listed.
    const auto limited = capture::MakeDeviceCameras(list, 2);
    ASSERT_EQ(limited.size(), 2u);
    EXPECT_EQ(NameOf(*limited[1]), "First");

    // A camera asked for by path or by name, in any case, comes first; the others follow.
    const std::pair<const char*, std::vector<std::string>> preferences[] = {
        {"/dev/video2", {"Second", "First again", "First"}},
        {"first", {"First again", "First", "Second"}},
        {"FIRST AGAIN", {"First again", "First", "Second"}},
        {"nothing like it", {"First again", "First", "Second"}}};
    for (const auto& [preferred, order] : preferences) {
      std::vector<std::string> preferredNames;
      for (const auto& camera : capture::MakeDeviceCameras(list, 10, preferred)) {
        preferredNames.push_back(NameOf(*camera));
      }
      EXPECT_EQ(preferredNames, order) << preferred;
    }
    // "Second" is last in the plain order and still survives a limit of 1, so the preferred camera
    // has to move to the front before the list is cut.
    EXPECT_EQ(NameOf(*capture::MakeDeviceCameras(list, 1, "video2").front()), "Second");
    g_list_free(list);
  }
}

// The cameras that the tests plugged in, as the real discovery finds them among any others.
std::vector<std::string> TestCamerasFound(const std::vector<std::unique_ptr<CaptureDriver>>& drivers) {
  // The machine may have cameras of its own, so the result is narrowed to version "test", which
  // comes from device.api=test in the test cameras. The cast also checks that discovery returned
  // device cameras and no other kind of driver.
  std::vector<std::string> names;
  for (const auto& driver : drivers) {
    EXPECT_NE(dynamic_cast<DeviceCamera*>(driver.get()), nullptr);
    if (VersionOf(*driver) == "test") names.push_back(NameOf(*driver));
  }
  return names;
}

TEST_F(DeviceCameraTest, TheDeviceMonitorListsPluggedCamerasInTheirOrder) {
  EXPECT_TRUE(TestCamerasFound(capture::DiscoverDeviceCameras(10)).empty());
  // The cameras are plugged in from the highest path to the lowest, the reverse of the expected
  // list, so the order cannot come from the time of plugging.
  test_cameras::Plug(BalancedCamera("Camera C", "/test/2"));
  GstDevice* b = test_cameras::Plug(BalancedCamera("Camera B", "/test/1"));
  test_cameras::Plug(BalancedCamera("Camera A", "/test/0"));
  test_cameras::Plug({"Test microphone", "device.api=test, device.path=/test/3", "audiotestsrc", "", "Audio/Source"});
  EXPECT_EQ(TestCamerasFound(capture::DiscoverDeviceCameras(10)),
            (std::vector<std::string>{"Camera A", "Camera B", "Camera C"}));
  EXPECT_EQ(TestCamerasFound(capture::DiscoverDrivers()),
            (std::vector<std::string>{"Camera A", "Camera B", "Camera C"}));

  // The variable has an effect on DiscoverDrivers, which reads it at each call, and it matches in
  // any case. It has to be unset again, as the environment is shared with the later tests of this
  // process.
  setenv("QUORVANE_CAMERA", "camera b", 1);
  EXPECT_EQ(TestCamerasFound(capture::DiscoverDrivers()),
            (std::vector<std::string>{"Camera B", "Camera A", "Camera C"}));
  unsetenv("QUORVANE_CAMERA");

  test_cameras::Unplug(b);
  const auto drivers = capture::DiscoverDeviceCameras(10);
  EXPECT_EQ(TestCamerasFound(drivers), (std::vector<std::string>{"Camera A", "Camera C"}));
  EXPECT_TRUE(TestCamerasFound(capture::DiscoverDeviceCameras(0)).empty());
}

TEST_F(DeviceCameraTest, FramesStopWhenTheCameraFailsAndComeBackWithItsReturn) {
  enum class Fault { kUnplugged, kError, kEndOfStream };
  struct Case {
    const char* what;
    Fault fault;
    const char* element;
  };
  // The end of stream needs no action from the test: the source stops by itself after 10 buffers,
  // a third of a second at 30 frames per second.
  for (const Case& c : {Case{"unplugged", Fault::kUnplugged, kBalancedSource},
                        Case{"error", Fault::kError, kBalancedSource},
                        Case{"end of stream", Fault::kEndOfStream, "videotestsrc is-live=true num-buffers=10"}}) {
    SCOPED_TRACE(c.what);
    CameraSetup setup = BalancedCamera();
    setup.element = c.element;
    GstDevice* device = test_cameras::Plug(setup);
    DeviceCamera camera(device);
    ASSERT_TRUE(camera.Connect());
    ASSERT_NE(NextFrame(camera), nullptr);

    switch (c.fault) {
      case Fault::kUnplugged:
        test_cameras::Unplug(device);
        // The monitor reports the removal on this thread, before Unplug returns.
        EXPECT_EQ(camera.LatestFrame(), nullptr);
        break;
      case Fault::kError:
        // The capture starts before the error is posted and is read only after the frames have
        // stopped, because the message may be handled at any moment in between.
        testing::internal::CaptureStderr();
        PostErrorFrom(device);
        break;
      case Fault::kEndOfStream:
        break;
    }
    EXPECT_TRUE(FramesStop(camera));
    if (c.fault == Fault::kError) {
      const std::string errors = testing::internal::GetCapturedStderr();
      EXPECT_NE(errors.find("quorvane: GStreamer error from "), std::string::npos) << errors;
      EXPECT_NE(errors.find(": Could not read from resource. ("), std::string::npos) << errors;
    }
    EXPECT_EQ(camera.GetVideoSize(), (FrameSize{640, 480})) << "the windows keep their size";
    EXPECT_EQ(CapsOf(camera).fCaptureInitialized, TRUE);

    // Connecting again restarts the camera once it is there.
    if (c.fault == Fault::kUnplugged) {
      // A Connect that fails clears the size, unlike a camera that fails while it runs and keeps
      // its size for the windows.
      EXPECT_FALSE(camera.Connect());
      EXPECT_EQ(camera.GetVideoSize(), FrameSize{});
      test_cameras::Replug(device);
    }
    // After an error or an end of stream the camera still counts as initialized, so this Connect
    // must notice that the pipeline is dead and start it again, not just return TRUE.
    ASSERT_TRUE(camera.Connect());
    ASSERT_NE(NextFrame(camera), nullptr);
    camera.Disconnect();
    EXPECT_EQ(camera.LatestFrame(), nullptr);
    // The device was plugged in again in the unplugged case, so this applies to all three, and the
    // next round starts without it.
    test_cameras::Unplug(device);
  }
}

// The order of the bases matters. Bases are destroyed in reverse, so the fixture's windows and the
// cameras they own are gone before ~DeviceCameraTest forgets the devices, and the provider is
// ready before the fixture is built.
class CaptureWindowTest : public DeviceCameraTest, protected CaptureWindowFixture {};

TEST_F(CaptureWindowTest, FormatDialogRenegotiatesTheStatusAndTheSavedFrame) {
  GstDevice* device = test_cameras::Plug(BalancedCamera());
  Open({device});
  ASSERT_TRUE(capDriverConnect(window_, 0));
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  EXPECT_EQ(SavedFrameSize("before.bmp"), (FrameSize{640, 480}));
  EXPECT_EQ(DeliveredFormat(device), "I420");

  using capture::DeviceFormatDialog;
  // The callback has to be set up before capDlgVideoFormat, as that call does not return until the
  // dialog is closed.
  WhenDialogOpens<DeviceFormatDialog>([](DeviceFormatDialog& dialog) {
    ASSERT_EQ(dialog.SizeList()->count(), 3);
    EXPECT_EQ(dialog.SizeList()->currentItem()->text().toStdString(), "640 x 480");
    EXPECT_EQ(dialog.EncodingBox()->count(), 2);
    EXPECT_EQ(dialog.EncodingBox()->currentText().toStdString(), "I420");
    // Row 1 is 320 x 240, the size with two rates; the second rate, 15 fps, is the one to be found
    // when the dialog opens again.
    dialog.SizeList()->setCurrentRow(1);
    EXPECT_EQ(dialog.RateBox()->count(), 2);
    EXPECT_EQ(dialog.RateBox()->currentText().toStdString(), "30 fps");
    dialog.RateBox()->setCurrentIndex(1);
    dialog.accept();
  });
  EXPECT_TRUE(capDlgVideoFormat(window_));
  EXPECT_EQ(StatusSize(), (FrameSize{320, 240}));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  EXPECT_EQ(SavedFrameSize("after.bmp"), (FrameSize{320, 240}));

  // The same camera in YUY2, the dearer encoding, when the user asks for it.
  WhenDialogOpens<DeviceFormatDialog>([](DeviceFormatDialog& dialog) {
    EXPECT_EQ(dialog.SizeList()->currentItem()->text().toStdString(), "320 x 240");
    EXPECT_EQ(dialog.RateBox()->currentText().toStdString(), "15 fps");
    dialog.SizeList()->setCurrentRow(2);
    dialog.EncodingBox()->setCurrentIndex(dialog.EncodingBox()->findText("YUY2"));
    dialog.accept();
  });
  EXPECT_TRUE(capDlgVideoFormat(window_));
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
  EXPECT_EQ(DeliveredFormat(device), "YUY2");

  // Cancel changes nothing.
  WhenDialogOpens<DeviceFormatDialog>([](DeviceFormatDialog& dialog) {
    dialog.SizeList()->setCurrentRow(0);
    dialog.reject();
  });
  // The call reports TRUE after Cancel as well, so its result does not tell whether the format
  // changed; the status does.
  EXPECT_TRUE(capDlgVideoFormat(window_));
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
}

TEST_F(CaptureWindowTest, SourceDialogAppliesAControlLiveAndKeepsItThroughAFormatChange) {
  Open({test_cameras::Plug(BalancedCamera())});
  ASSERT_TRUE(capDriverConnect(window_, 0));
  const FramePointer plain = NextFrame(Driver());
  ASSERT_NE(plain, nullptr);

  using capture::DeviceSourceDialog;
  double whileOpen = 0;
  WhenDialogOpens<DeviceSourceDialog>([this, plain, &whileOpen](DeviceSourceDialog& dialog) {
    // Controls are numbered in the order in which the camera lists those of its element, so the 2
    // depends on videobalance being that element.
    auto* brightness = qobject_cast<QSpinBox*>(dialog.Editor(2));
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->minimum(), -1000);
    EXPECT_EQ(brightness->maximum(), 1000);
    EXPECT_EQ(brightness->value(), 0);
    brightness->setValue(600);
    // Frames made before the change may still arrive, so one new frame is not enough. New ones are
    // taken until the mean level lies more than 40 above the plain picture, and whileOpen keeps
    // the last level for the check after the dialog.
    WaitFor([&] {
      const FramePointer brighter = NextFrame(Driver(), plain);
      if (brighter != nullptr) whileOpen = MeanLevel(*brighter);
      return whileOpen > MeanLevel(*plain) + 40;
    });
    dialog.accept();
  });
  EXPECT_TRUE(capDlgVideoSource(window_));
  EXPECT_GT(whileOpen, MeanLevel(*plain) + 40) << "not applied while the dialog was open";

  // A new format restarts the camera, with the brightness that was chosen.
  WhenDialogOpens<capture::DeviceFormatDialog>([](capture::DeviceFormatDialog& dialog) {
    dialog.SizeList()->setCurrentRow(0);
    dialog.accept();
  });
  EXPECT_TRUE(capDlgVideoFormat(window_));
  EXPECT_EQ(StatusSize(), (FrameSize{160, 120}));
  WhenDialogOpens<DeviceSourceDialog>([](DeviceSourceDialog& dialog) {
    EXPECT_EQ(qobject_cast<QSpinBox*>(dialog.Editor(2))->value(), 600);
    dialog.reject();
  });
  EXPECT_TRUE(capDlgVideoSource(window_));
}

TEST_F(CaptureWindowTest, AnUnpluggedCameraSavesNoFrameAndTheFormatDialogBringsItBack) {
  GstDevice* device = test_cameras::Plug(BalancedCamera());
  Open({device});
  ASSERT_TRUE(capDriverConnect(window_, 0));
  ASSERT_TRUE(capPreview(window_, TRUE));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  EXPECT_EQ(SavedFrameSize("AKT.BMP"), (FrameSize{640, 480}));

  test_cameras::Unplug(device);
  // The file saved a moment ago has to go first, or it would hide whether the failed save wrote
  // anything.
  std::remove("AKT.BMP");
  EXPECT_FALSE(capFileSaveDIB(window_, "AKT.BMP"));
  EXPECT_EQ(ReadFileBytes("AKT.BMP").size(), 0u);
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
  QApplication::processEvents();  // the preview goes on without frames

  // While it is away the dialog cannot bring it back; once it is there again, it does.
  WhenDialogOpens<capture::DeviceFormatDialog>([](capture::DeviceFormatDialog& dialog) { dialog.accept(); });
  // TRUE here does not mean that the camera runs: the dialog was accepted while the device was
  // away, so there are still no frames, and the size stays at 640 x 480.
  EXPECT_TRUE(capDlgVideoFormat(window_));
  EXPECT_EQ(Driver().LatestFrame(), nullptr);
  EXPECT_EQ(StatusSize(), (FrameSize{640, 480}));
  test_cameras::Replug(device);
  WhenDialogOpens<capture::DeviceFormatDialog>([](capture::DeviceFormatDialog& dialog) { dialog.accept(); });
  EXPECT_TRUE(capDlgVideoFormat(window_));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  EXPECT_EQ(SavedFrameSize("AKT.BMP"), (FrameSize{640, 480}));

  // Stopping succeeds although no recording was started.
  EXPECT_TRUE(capCaptureStop(window_));
  EXPECT_TRUE(capDriverDisconnect(window_));
}

TEST_F(CaptureWindowTest, ARecordingOfACameraUnpluggedMidwayIsCompletedWithWhatItHas) {
  CameraSetup setup = BalancedCamera();
  // A single format leaves the camera no choice, so the size expected in the file is certain.
  setup.caps = "video/x-raw, format=I420, width=160, height=120, framerate=30/1";
  GstDevice* device = test_cameras::Plug(setup);
  Open({device});
  ASSERT_TRUE(capDriverConnect(window_, 0));
  ASSERT_NE(NextFrame(Driver()), nullptr);
  Record("unplugged.avi", 5);

  test_cameras::Unplug(device);
  // The recording is still running when the frames have stopped, so StopRecording has to complete
  // the file without any further frame from the camera.
  ASSERT_TRUE(FramesStop(Driver()));
  StopRecording();

  const AviFile file = ProbeAvi("unplugged.avi");
  EXPECT_TRUE(file.readable);
  // The index of an AVI file is written when it is closed, so its presence shows that the
  // recording was finished properly and not just broken off.
  EXPECT_TRUE(file.indexed);
  const AviStream* video = file.Stream("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 160);
  EXPECT_EQ(video->height, 120);
  EXPECT_GT(video->frames, 0);
  EXPECT_TRUE(capDriverDisconnect(window_));
}

}  // namespace
