/*
 * Checks the control lists a camera offers, both from a V4L2 node and from the color balance
 * channels of a GStreamer element. For V4L2, a fake node answers requests through a callback that
 * stands where ioctl would. The tests build a DeviceControls from that callback, address its
 * controls by their position in List(), and compare what it reports with the values the fake
 * itself holds. For color balance, real GStreamer bins are parsed from text and the element's own
 * property is read back. The last test goes through DiscoverControls, where the device's node
 * cannot be opened and the bin has to supply the controls.
 */
#include "platform/capture/DeviceControls.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestCameraProvider.h"
#include "platform/GStreamer.h"
#include "platform/capture/DeviceControlsColorBalance.h"
#include "platform/capture/DeviceControlsV4l2.h"

namespace {

using capture::ControlKind;
using capture::DeviceControl;
using capture::DeviceControls;

// A V4L2 node as a webcam's driver answers the control requests: controls in id order, menus
// with gaps, the exposure time inactive while the exposure is automatic.
class FakeV4l2Node {
 public:
  // The query is handed out as it stands, so its flags are live state: setting the exposure mode
  // changes them. A number missing from the menu is a gap and is answered with EINVAL.
  struct Control {
    v4l2_queryctrl query;
    int value;
    std::map<std::uint32_t, std::string> menu;  // index -> text (for integer menus, the number)
  };

  // The control starts at its default value. Controls are kept by id, so the order of the calls
  // does not matter and a second call with the same id replaces the first control.
  void Add(std::uint32_t id, std::uint32_t type, const char* name, int minimum, int maximum, int step, int standard,
           std::uint32_t flags = 0, std::map<std::uint32_t, std::string> menu = {}) {
    // Zeroed first, so that a name shorter than the array ends in NULs although the copy below
    // adds none. The array holds 32 bytes: the 33 characters of "Focus (absolute) with a long
    // name" lose the last one and leave no room for a NUL.
    Control control{};
    control.query.id = id;
    control.query.type = type;
    // As a driver fills it: a name of the array's full length has no NUL.
    std::memcpy(control.query.name, name, std::min(std::strlen(name), sizeof control.query.name));
    control.query.minimum = minimum;
    control.query.maximum = maximum;
    control.query.step = step;
    control.query.default_value = standard;
    control.query.flags = flags;
    control.value = standard;
    control.menu = std::move(menu);
    controls_[id] = control;
  }

  // The callback holds a bare pointer to this node, so the node must outlive the controls made
  // from it. The tests declare the node first, which destroys it last.
  capture::V4l2Request Request() {
    return [this](unsigned long request, void* argument) { return Answer(request, argument); };
  }

  int ValueOf(std::uint32_t id) const { return controls_.at(id).value; }
  bool loopsForever = false;  // answers every "next control" with the last one

 private:
  // Answers as ioctl does: the result is -1 and the reason is in errno.
  int Fail(int error) {
    errno = error;
    return -1;
  }

  // The request decides what the argument points to, so the cast must match it: v4l2_queryctrl,
  // v4l2_querymenu, or v4l2_control for both reading and setting a value.
  int Answer(unsigned long request, void* argument) {
    if (request == VIDIOC_QUERYCTRL) {
      auto* query = static_cast<v4l2_queryctrl*>(argument);
      auto found = controls_.find(query->id);
      if ((query->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0) {
        // With the flag set, the id names the last control seen and the answer is the next higher
        // id that exists. The flag is the top bit and must be masked off, or no id would be
        // higher. After brightness (0x00980900) the caller asks for 0x80980900 and gets contrast
        // (0x00980901). Past the last control the search ends in EINVAL, which tells the caller to
        // stop. The looping variant needs at least one control, since it steps back from the end.
        found = loopsForever ? std::prev(controls_.end()) : controls_.upper_bound(query->id & ~V4L2_CTRL_FLAG_NEXT_CTRL);
      }
      if (found == controls_.end()) return Fail(EINVAL);
      *query = found->second.query;
      return 0;
    }
    if (request == VIDIOC_QUERYMENU) {
      auto* entry = static_cast<v4l2_querymenu*>(argument);
      const auto control = controls_.find(entry->id);
      if (control == controls_.end()) return Fail(EINVAL);
      // An index without an entry fails alone and does not end the menu. Auto Exposure spans 0..3
      // but has entries at 1 and 3, so a reader has to go on after the failures at 0 and 2.
      const auto item = control->second.menu.find(entry->index);
      if (item == control->second.menu.end()) return Fail(EINVAL);
      // The number and the text share a union in v4l2_querymenu, so just one of them may be
      // written. The texts of an integer menu must be numbers, since std::stoll throws on others.
      if (control->second.query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
        entry->value = std::stoll(item->second);
      } else {
        std::strncpy(reinterpret_cast<char*>(entry->name), item->second.c_str(), sizeof entry->name);
      }
      return 0;
    }
    auto* control = static_cast<v4l2_control*>(argument);
    const auto found = controls_.find(control->id);
    if (found == controls_.end()) return Fail(EINVAL);
    // A reference, so that setting a value changes the stored control and not a copy.
    Control& held = found->second;
    if (request == VIDIOC_G_CTRL) {
      control->value = held.value;
      return 0;
    }
    if (request != VIDIOC_S_CTRL) return Fail(ENOTTY);
    // A value out of range is refused and the held value stays as it was, which the tests check by
    // reading it back.
    if (control->value < held.query.minimum || control->value > held.query.maximum) return Fail(ERANGE);
    // A step of 0 counts as 1, because the next line divides by it.
    const int step = held.query.step > 0 ? held.query.step : 1;
    // Rounds to the nearest step counted from the minimum. Saturation has minimum 0 and step 5, so
    // 62 gives (62 + 2) / 5 = 12 steps, which is 60, while 63 gives 13 steps, which is 65.
    held.value = held.query.minimum + (control->value - held.query.minimum + step / 2) / step * step;
    // The exposure time can be set by hand only in manual mode, so the mode switches its inactive
    // flag. The lookup by [] would create a blank control, so a node with an exposure mode needs
    // an exposure time as well.
    if (control->id == V4L2_CID_EXPOSURE_AUTO) {
      std::uint32_t& flags = controls_[V4L2_CID_EXPOSURE_ABSOLUTE].query.flags;
      flags = held.value == V4L2_EXPOSURE_MANUAL ? flags & ~V4L2_CTRL_FLAG_INACTIVE : flags | V4L2_CTRL_FLAG_INACTIVE;
    }
    return 0;
  }

  // Sorted by id, which the search for the next control relies on.
  std::map<std::uint32_t, Control> controls_;
};

// What a common USB webcam reports, with the kinds that have no place in the dialog.
void AddWebcamControls(FakeV4l2Node& node) {
  node.Add(V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0,
           V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY);
  node.Add(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0);
  node.Add(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 1, 32);
  node.Add(V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 100, 5, 50);
  // Disabled, so it is expected to be missing from the list, unlike the inactive controls further
  // down, which stay in it.
  node.Add(V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -2000, 2000, 1, 0, V4L2_CTRL_FLAG_DISABLED);
  node.Add(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1);
  node.Add(V4L2_CID_DO_WHITE_BALANCE, V4L2_CTRL_TYPE_BUTTON, "Do White Balance", 0, 0, 0, 0);
  node.Add(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1, 0,
           {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}});
  node.Add(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10,
           4600, V4L2_CTRL_FLAG_INACTIVE);
  node.Add(V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0,
           V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY);
  // The default 3 is aperture priority, an automatic mode, so the exposure time below has to start
  // inactive to agree with it.
  node.Add(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3, 0,
           {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}});
  node.Add(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250,
           V4L2_CTRL_FLAG_INACTIVE);
  node.Add(V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus (absolute) with a long name", 0, 250, 5, 0,
           V4L2_CTRL_FLAG_READ_ONLY);
  // The range promises four entries, but asking for them fails each time. A menu with nothing to
  // choose is expected to be left out.
  node.Add(V4L2_CID_IRIS_ABSOLUTE, V4L2_CTRL_TYPE_MENU, "Iris, no entries", 0, 3, 1, 0);
  node.Add(V4L2_CID_LINK_FREQ, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Frequency", 0, 1, 1, 0, 0,
           {{0, "100000000"}, {1, "200000000"}});
  node.Add(V4L2_CID_PIXEL_RATE, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 0, 0, 1, 0);
}

// The kind is used as an index into the names, so their order must follow the values of
// ControlKind.
std::string Described(const DeviceControl& control) {
  static const char* const kinds[] = {"integer", "boolean", "menu"};
  std::string text = control.name + ": " + kinds[static_cast<int>(control.kind)] + " " +
                     std::to_string(control.minimum) + ".." + std::to_string(control.maximum) + " step " +
                     std::to_string(control.step) + " default " + std::to_string(control.defaultValue);
  for (const auto& [value, entry] : control.menu) text += " [" + std::to_string(value) + " " + entry + "]";
  return text;
}

std::vector<std::string> Described(const DeviceControls& controls) {
  std::vector<std::string> texts;
  for (const DeviceControl& control : controls.List()) texts.push_back(Described(control));
  return texts;
}

// Nine of the sixteen controls remain. The two class headings, the button, the 64-bit integer, the
// disabled hue, the read-only focus and the menu without entries drop out. The order is that of
// the ids.
TEST(DeviceControlsTest, V4l2ControlsAreThoseThatCanBeSetWithTheirRangesAndDefaults) {
  FakeV4l2Node node;
  AddWebcamControls(node);
  const std::unique_ptr<DeviceControls> controls = capture::MakeV4l2Controls(node.Request());
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(Described(*controls), (std::vector<std::string>{
                                      "Brightness: integer -64..64 step 1 default 0",
                                      "Contrast: integer 0..95 step 1 default 32",
                                      "Saturation: integer 0..100 step 5 default 50",
                                      "White Balance, Automatic: boolean 0..1 step 1 default 1",
                                      "Power Line Frequency: menu 0..2 step 1 default 1 [0 Disabled] [1 50 Hz] [2 60 Hz]",
                                      "White Balance Temperature: integer 2800..6500 step 10 default 4600",
                                      "Auto Exposure: menu 0..3 step 1 default 3 [1 Manual Mode] [3 Aperture Priority Mode]",
                                      "Exposure Time, Absolute: integer 3..2047 step 1 default 250",
                                      "Link Frequency: menu 0..1 step 1 default 0 [0 100000000] [1 200000000]",
                                  }));
}

TEST(DeviceControlsTest, V4l2ValuesAreReadSetAndRefusedByTheDevice) {
  FakeV4l2Node node;
  AddWebcamControls(node);
  const std::unique_ptr<DeviceControls> controls = capture::MakeV4l2Controls(node.Request());
  ASSERT_NE(controls, nullptr);
  // Positions in the list that the test above expects, not V4L2 ids. Adding or removing a listed
  // control in AddWebcamControls shifts those after it.
  constexpr std::size_t kBrightness = 0, kSaturation = 2, kTemperature = 5, kExposureMode = 6, kExposureTime = 7;

  EXPECT_EQ(controls->Value(kBrightness), 0);
  EXPECT_TRUE(controls->SetValue(kBrightness, -20));
  EXPECT_EQ(node.ValueOf(V4L2_CID_BRIGHTNESS), -20);
  EXPECT_EQ(controls->Value(kBrightness), -20);
  EXPECT_FALSE(controls->SetValue(kBrightness, 65));
  EXPECT_EQ(controls->Value(kBrightness), -20);
  // The device keeps to its step; the value read back says so.
  EXPECT_TRUE(controls->SetValue(kSaturation, 62));
  EXPECT_EQ(controls->Value(kSaturation), 60);
  // The size of the list is the first index past its end; reading there gives no value and setting
  // fails.
  EXPECT_FALSE(controls->Value(controls->List().size()).has_value());
  EXPECT_FALSE(controls->SetValue(controls->List().size(), 0));

  EXPECT_TRUE(controls->IsActive(kBrightness));
  EXPECT_FALSE(controls->IsActive(kTemperature));
  EXPECT_FALSE(controls->IsActive(kExposureTime));
  EXPECT_TRUE(controls->SetValue(kExposureMode, V4L2_EXPOSURE_MANUAL));
  // The list was made while the exposure time was inactive, so this holds only if the state is
  // asked of the device again after the mode has changed.
  EXPECT_TRUE(controls->IsActive(kExposureTime));
  EXPECT_TRUE(controls->SetValue(kExposureTime, 1000));
  EXPECT_EQ(node.ValueOf(V4L2_CID_EXPOSURE_ABSOLUTE), 1000);
  EXPECT_TRUE(controls->SetValue(kExposureMode, V4L2_EXPOSURE_APERTURE_PRIORITY));
  EXPECT_FALSE(controls->IsActive(kExposureTime));
}

TEST(DeviceControlsTest, V4l2NodesWithoutControlsOrWithNonsenseStayBounded) {
  FakeV4l2Node empty;
  // A node without controls gives null and not an empty list, so callers have one case to test
  // for.
  EXPECT_EQ(capture::MakeV4l2Controls(empty.Request()), nullptr);

  FakeV4l2Node onlyUnusable;
  // Without flags here, so the class heading must be recognised by its type alone.
  onlyUnusable.Add(V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0);
  onlyUnusable.Add(V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0);
  // The minimum 10 lies above the maximum 1, so no value could be valid.
  onlyUnusable.Add(V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, upside down", 10, 1, 1, 5);
  EXPECT_EQ(capture::MakeV4l2Controls(onlyUnusable.Request()), nullptr);

  // A huge menu, and a driver whose "next control" never moves on.
  FakeV4l2Node nonsense;
  std::map<std::uint32_t, std::string> everything;
  for (std::uint32_t i = 0; i < 1000; ++i) everything[i] = "entry";
  // Walking the menu up to its maximum would take INT_MAX requests. The walk has to stop by a
  // bound of its own, and 256 of the 1000 entries are expected.
  nonsense.Add(V4L2_CID_SCENE_MODE, V4L2_CTRL_TYPE_MENU, "Scene", 0, INT_MAX, 1, 0, 0, everything);
  nonsense.loopsForever = true;
  const std::unique_ptr<DeviceControls> controls = capture::MakeV4l2Controls(nonsense.Request());
  ASSERT_NE(controls, nullptr);
  // Leaves open whether the listing stops at the repeated id or at a count; it just has to end.
  EXPECT_LE(controls->List().size(), 1024u);
  EXPECT_EQ(controls->List().front().menu.size(), 256u);
}

TEST(DeviceControlsTest, NodesThatDoNotOpenOrAnswerHaveNoControls) {
  EXPECT_EQ(capture::OpenV4l2Controls("/no/such/video0"), nullptr);
  // This path opens, but it is no video device and fails the control requests, while the path
  // above already fails to open.
  EXPECT_EQ(capture::OpenV4l2Controls("/dev/null"), nullptr);
}

struct ElementUnref {
  void operator()(GstElement* element) const { gst_object_unref(element); }
};
using Element = std::unique_ptr<GstElement, ElementUnref>;

// GStreamer must be initialised before parsing. TRUE gives the bin ghost pads for its unlinked
// pads. A new element has a floating reference, which the sink call turns into one that Element
// owns and releases.
Element Parse(const char* description) {
  platform::EnsureGStreamer();
  return Element(GST_ELEMENT(gst_object_ref_sink(gst_parse_bin_from_description(description, TRUE, nullptr))));
}

// Reads the property from the element itself, past the controls under test. The bin must hold an
// element named "balance", and the lookup returns a new reference that has to be released.
double Brightness(GstElement* bin) {
  GstElement* balance = gst_bin_get_by_name(GST_BIN(bin), "balance");
  double value = 0;
  g_object_get(balance, "brightness", &value, nullptr);
  gst_object_unref(balance);
  return value;
}

TEST(DeviceControlsTest, ColorBalanceChannelsOfASourceBinAreItsControls) {
  // The contrast property runs from 0 to 2 around a neutral 1, and its channel from -1000 to 1000,
  // so 1.5 is expected as 500. A value off neutral shows that the default is the value found.
  const Element bin = Parse("videotestsrc ! videobalance name=balance contrast=1.5");
  const std::unique_ptr<DeviceControls> controls = capture::MakeColorBalanceControls(bin.get());
  ASSERT_NE(controls, nullptr);
  // The interface has no defaults: the values found are taken for them.
  EXPECT_EQ(Described(*controls), (std::vector<std::string>{"Hue: integer -1000..1000 step 1 default 0",
                                                            "Saturation: integer -1000..1000 step 1 default 0",
                                                            "Brightness: integer -1000..1000 step 1 default 0",
                                                            "Contrast: integer -1000..1000 step 1 default 500"}));
  EXPECT_TRUE(controls->SetValue(2, 500));
  EXPECT_DOUBLE_EQ(Brightness(bin.get()), 0.5);
  EXPECT_EQ(controls->Value(2), 500);
  EXPECT_FALSE(controls->SetValue(2, 1001));
  EXPECT_EQ(controls->Value(2), 500);
  EXPECT_TRUE(controls->IsActive(0));

  // The temporary bin lives until the end of the whole expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(capture::MakeColorBalanceControls(Parse("videotestsrc").get()), nullptr);
  EXPECT_EQ(capture::MakeColorBalanceControls(nullptr), nullptr);
}

// The path cannot be opened, so the four channels can come only from the bin. With a bin that has
// no color balance either, the result is null.
TEST(DeviceControlsTest, ACameraWhoseNodeDoesNotOpenOffersItsElementsControls) {
  const test_cameras::Device device = test_cameras::MakeCamera(
      {"Camera", "device.api=v4l2, device.path=/no/such/video0", "videotestsrc ! videobalance name=balance", ""});
  const Element bin = Parse("videotestsrc ! videobalance name=balance");
  const std::unique_ptr<DeviceControls> controls = capture::DiscoverControls(device.get(), bin.get());
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->List().size(), 4u);
  EXPECT_EQ(capture::DiscoverControls(device.get(), Parse("videotestsrc").get()), nullptr);
}

}  // namespace
