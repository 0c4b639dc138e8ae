/*
 * Lists, reads and sets V4L2 controls through a V4l2Request, a callable that stands for ioctl on
 * one node. OpenV4l2Controls opens the node and wraps its descriptor in such a request.
 * MakeV4l2Controls walks the driver's controls with it, ControlOf keeps those that a dialog can
 * show, and V4l2Controls goes on using the same request. Values and flags are not cached: each
 * call asks the device again.
 */
#include "platform/capture/DeviceControlsV4l2.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace capture {
namespace {

// Bounds against a device that reports nonsense: no real camera comes near them.
constexpr int kMaxControls = 1024;
constexpr int kMaxMenuEntries = 256;

// V4L2 names are fixed arrays that need not end in NUL.
template <std::size_t N>
std::string TextOf(const std::uint8_t (&text)[N]) {
  return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), N));
}

class V4l2Controls final : public DeviceControls {
 public:
  V4l2Controls(V4l2Request request, std::vector<DeviceControl> controls, std::vector<std::uint32_t> ids)
      : request_(std::move(request)), controls_(std::move(controls)), ids_(std::move(ids)) {}

  const std::vector<DeviceControl>& List() const override { return controls_; }

  std::optional<int> Value(std::size_t index) const override {
    if (index >= ids_.size()) return std::nullopt;
    v4l2_control control{};
    control.id = ids_[index];
    if (request_(VIDIOC_G_CTRL, &control) != 0) return std::nullopt;
    return control.value;
  }

  bool SetValue(std::size_t index, int value) override {
    if (index >= ids_.size()) return false;
    v4l2_control control{};
    control.id = ids_[index];
    control.value = value;
    // The value goes out unchecked; if the driver refuses it, the caller gets false.
    return request_(VIDIOC_S_CTRL, &control) == 0;
  }

  bool IsActive(std::size_t index) const override {
    if (index >= ids_.size()) return false;
    // The flags are queried anew because setting one control can switch another on or off, as
    // automatic exposure does with the exposure time.
    v4l2_queryctrl query{};
    query.id = ids_[index];
    if (request_(VIDIOC_QUERYCTRL, &query) != 0) return false;
    return (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED)) == 0;
  }

 private:
  V4l2Request request_;
  std::vector<DeviceControl> controls_;
  // Runs parallel to controls_: ids_[i] is the driver's ID of controls_[i], so both must grow
  // together.
  std::vector<std::uint32_t> ids_;
};

std::vector<std::pair<int, std::string>> MenuOf(const V4l2Request& request, const v4l2_queryctrl& query) {
  std::vector<std::pair<int, std::string>> menu;
  // Computed in 64 bits so that a minimum near the top of int cannot overflow. A menu reported as
  // 0 to 1000 ends at 0 + 256 - 1 = 255.
  const std::int64_t last = std::min<std::int64_t>(query.maximum, std::int64_t{query.minimum} + kMaxMenuEntries - 1);
  // The request takes an unsigned index, so a negative minimum must not reach it.
  for (std::int64_t index = std::max(query.minimum, 0); index <= last; ++index) {
    v4l2_querymenu entry{};
    entry.id = query.id;
    entry.index = static_cast<std::uint32_t>(index);
    // Drivers leave gaps in their menus; a missing entry is simply not offered.
    if (request(VIDIOC_QUERYMENU, &entry) != 0) continue;
    // The entry's name and value share a union, and the control's type tells which one is filled.
    // An integer menu shows its value as text, but is still set by index.
    menu.emplace_back(static_cast<int>(index), query.type == V4L2_CTRL_TYPE_MENU
                                                   ? TextOf(entry.name)
                                                   : std::to_string(static_cast<long long>(entry.value)));
  }
  return menu;
}

// Buttons, 64-bit, string and compound controls have no place in a dialog of values.
std::optional<DeviceControl> ControlOf(const V4l2Request& request, const v4l2_queryctrl& query) {
  if ((query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) != 0) return std::nullopt;
  DeviceControl control;
  control.name = TextOf(query.name);
  control.minimum = query.minimum;
  control.maximum = query.maximum;
  // A reported step of 0 or less becomes 1, so that users of the control can count on a positive
  // step.
  control.step = query.step > 0 ? query.step : 1;
  control.defaultValue = query.default_value;
  switch (query.type) {
    case V4L2_CTRL_TYPE_INTEGER:
      control.kind = ControlKind::kInteger;
      break;
    case V4L2_CTRL_TYPE_BOOLEAN:
      control.kind = ControlKind::kBoolean;
      control.minimum = 0;
      control.maximum = 1;
      break;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
      control.kind = ControlKind::kMenu;
      control.menu = MenuOf(request, query);
      if (control.menu.empty()) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  // Checked after the switch, so that a boolean is judged by its fixed range of 0 to 1 and not by
  // what the driver reported.
  if (control.minimum > control.maximum) return std::nullopt;
  return control;
}

}  // namespace

std::unique_ptr<DeviceControls> MakeV4l2Controls(V4l2Request request) {
  std::vector<DeviceControl> controls;
  std::vector<std::uint32_t> ids;
  v4l2_queryctrl query{};
  // The flag alone asks for the first control; combined with an ID it asks for the next higher
  // one. The walk ends when the request fails because none is left.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  for (int count = 0; count < kMaxControls && request(VIDIOC_QUERYCTRL, &query) == 0; ++count) {
    // The driver has replaced the query's ID with that of the control it found. It is saved
    // because the query is cleared before the next round, and skipped controls need it too for the
    // walk to move on.
    const std::uint32_t id = query.id;
    if (std::optional<DeviceControl> control = ControlOf(request, query)) {
      controls.push_back(std::move(*control));
      ids.push_back(id);
    }
    query = {};
    query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  if (controls.empty()) return nullptr;
  return std::make_unique<V4l2Controls>(std::move(request), std::move(controls), std::move(ids));
}

std::unique_ptr<DeviceControls> OpenV4l2Controls(const std::string& devicePath) {
  const int descriptor = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  // The descriptor lives as long as the request that uses it.
  std::shared_ptr<const int> shared(new int(descriptor), [](const int* open) {
    ::close(*open);
    delete open;
  });
  // std::function needs a copyable callable, hence the shared descriptor. It closes with the last
  // copy of the request, also when no controls are found and the request is dropped at once.
  return MakeV4l2Controls([shared](unsigned long request, void* argument) {
    int result;
    // A signal can interrupt the call before it has done anything; that is no refusal by the
    // device, so it is repeated.
    do {
      result = ::ioctl(*shared, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
  });
}

}  // namespace capture
