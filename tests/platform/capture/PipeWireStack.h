#pragma once
// A real camera stack for the tests: a D-Bus session, a PipeWire daemon and WirePlumber of their
// own, in a runtime folder of their own, with a camera node (tests/fixtures/PipeWireCamera.cpp)
// that can be plugged in and unplugged. While the stack runs, this process's XDG_RUNTIME_DIR
// and DBUS_SESSION_BUS_ADDRESS point at it, so GStreamer's device monitor sees its camera and
// nothing else of PipeWire's. Every wait has a deadline; children die with this process.

#include <gst/gst.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/GstHandles.h"

namespace pipewire_stack {

class Stack {
 public:
  static constexpr const char* kCameraName = "Quorvane Test Camera";

  // Null, with the reason in `why`, when a daemon is missing or does not come up in time.
  static std::unique_ptr<Stack> Start(std::string& why);
  ~Stack();
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  // Starts the camera node and waits until a client can take a frame from it; false (and
  // `why`) when it does not within ten seconds.
  bool PlugCamera(std::string& why);
  // Ends the camera's process: its node goes away, as an unplugged camera's does.
  void UnplugCamera();
  // The camera as the device monitor lists it; null when it is not listed.
  std::unique_ptr<GstDevice, platform::GstObjectUnref> FindCamera() const;

 private:
  Stack() = default;
  // The started child, or -1 (and `why`).
  pid_t Launch(const std::string& name, const std::vector<std::string>& arguments, std::string& why);
  bool LaunchDaemon(const std::string& name, const std::vector<std::string>& arguments, std::string& why);

  std::string folder_;
  std::vector<pid_t> children_;  // the daemons, in start order
  pid_t camera_ = -1;
  std::vector<std::pair<std::string, std::string>> previousEnvironment_;
};

}  // namespace pipewire_stack
