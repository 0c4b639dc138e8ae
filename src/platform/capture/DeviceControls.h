#pragma once
// A camera's own controls (brightness, contrast, exposure, white balance, ...) as its source
// dialog shows and changes them. Used from the user-interface thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace capture {

enum class ControlKind { kInteger, kBoolean, kMenu };

struct DeviceControl {
  std::string name;
  ControlKind kind = ControlKind::kInteger;
  int minimum = 0;
  int maximum = 0;
  int step = 1;
  int defaultValue = 0;
  std::vector<std::pair<int, std::string>> menu;  // kMenu: each value with its text
};

class DeviceControls {
 public:
  virtual ~DeviceControls() = default;

  // Never empty: a camera without controls has no DeviceControls.
  virtual const std::vector<DeviceControl>& List() const = 0;
  // The value the device holds now; nothing when it cannot tell.
  virtual std::optional<int> Value(std::size_t index) const = 0;
  // False when the device refuses the value.
  virtual bool SetValue(std::size_t index, int value) = 0;
  // False while the control has no effect, such as the exposure time under automatic exposure.
  virtual bool IsActive(std::size_t index) const = 0;
};

// The controls of a connected camera: those of its V4L2 node where it has one and it opens,
// else the colour balance of its running `source` element; null when it has none.
std::unique_ptr<DeviceControls> DiscoverControls(GstDevice* device, GstElement* source);

}  // namespace capture
