/*
 * Runs a private D-Bus session, PipeWire and WirePlumber as child processes, plus a camera process
 * that comes and goes separately. Start points the environment at a new folder before launching
 * anything, because the children inherit it, and waits for the sockets of the first two daemons.
 * PlugCamera then waits until the device monitor lists the node and a pipeline gets a frame from
 * it. Destruction undoes this in reverse, also after a start that failed halfway.
 */
#include "PipeWireStack.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/LaunchLine.h"
#include "fixtures/WaitFor.h"
#include "platform/GStreamer.h"
#include "platform/capture/DeviceCameraWatch.h"

namespace pipewire_stack {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kNodeName = "quorvane-test-camera";
// These limits apply to each wait, not to a whole call: Start and PlugCamera both wait up to
// twice.
constexpr auto kDaemonStart = 10s;
constexpr auto kCameraStart = 10s;
constexpr auto kExit = 5s;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // For "/a:/b" the passes start at 0 and 3, and the next start, 6, is past the size of 5. The
  // clamp to size() lets the last folder, which no colon follows, be tried too.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool Exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// SIGTERM, then SIGKILL when it has not ended in time; reaps it either way.
void Stop(pid_t child) {
  ::kill(child, SIGTERM);
  // waitpid with WNOHANG returns 0 while the child runs and its pid once it is reaped. After that
  // the pid may belong to another process, so SIGKILL is sent only when this wait fails.
  const bool ended = WaitFor([child] { return ::waitpid(child, nullptr, WNOHANG) == child; }, kExit);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

// A one-frame pipeline through WirePlumber's link: the proof that a client gets pictures. (A
// client that names no format gets none: PipeWire links only on a format both sides offer.)
bool TakesAFrame() {
  const std::string description =
      std::string("pipewiresrc target-object=") + kNodeName +
      " num-buffers=1 ! video/x-raw, format=YUY2, width=640, height=480 ! fakesink";
  // Shorter than PlugCamera's 10 s wait, so an attempt that stalls leaves time for another.
  // num-buffers=1 ends the stream after one frame, which lets the pipeline reach its end.
  return PlaysToItsEnd(description, 3 * GST_SECOND);
}

}  // namespace

std::unique_ptr<Stack> Stack::Start(std::string& why) {
  platform::EnsureGStreamer();
  // The constructor is private, so make_unique cannot be used. From here on, each early return
  // destroys this object, which stops the daemons started so far and restores the environment.
  std::unique_ptr<Stack> stack(new Stack);
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-pipewire-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = "no runtime folder";
    return nullptr;
  }
  stack->folder_ = pattern;
  const std::string bus = stack->folder_ + "/bus";
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"XDG_RUNTIME_DIR", stack->folder_},
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus}}) {
    const char* previous = std::getenv(name.c_str());
    // An unset variable is stored as an empty string, which the destructor takes as the sign to
    // unset it again.
    stack->previousEnvironment_.emplace_back(name, previous != nullptr ? previous : "");
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // --nofork keeps the daemon under the pid that Launch returns; a daemon that forked away could
  // not be stopped through it.
  const std::vector<std::string> busArguments = {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus};
  if (!stack->LaunchDaemon("dbus-daemon", busArguments, why) ||
      !WaitFor([&bus] { return Exists(bus); }, kDaemonStart)) {
    // Launch fills `why` when it fails, so an empty one means the process started but its socket
    // did not appear in time.
    if (why.empty()) why = "no D-Bus session in time";
    return nullptr;
  }
  const std::string socket = stack->folder_ + "/pipewire-0";
  if (!stack->LaunchDaemon("pipewire", {}, why) || !WaitFor([&socket] { return Exists(socket); }, kDaemonStart)) {
    if (why.empty()) why = "no PipeWire daemon in time";
    return nullptr;
  }
  // WirePlumber is not waited for here; its readiness shows when PlugCamera gets a frame.
  if (!stack->LaunchDaemon("wireplumber", {}, why)) return nullptr;
  return stack;
}

Stack::~Stack() {
  UnplugCamera();
  // Clients go before what they connect to: the camera, WirePlumber, PipeWire, then D-Bus. The
  // folder with their sockets and logs is removed last.
  for (auto child = children_.rbegin(); child != children_.rend(); ++child) Stop(*child);
  for (const auto& [name, value] : previousEnvironment_) {
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

pid_t Stack::Launch(const std::string& name, const std::vector<std::string>& arguments, std::string& why) {
  const std::string program = name.find('/') == std::string::npos ? FindProgram(name) : name;
  if (program.empty()) {
    why = name + " is not installed (scripts/install-deps --tests)";
    return -1;
  }
  // Everything the child needs is made before the fork: after it, only exec-safe calls.
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must not change from here until execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string log = folder_ + "/" + std::filesystem::path(name).filename().string() + ".log";
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) why = "cannot start " + name;
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come. A changed parent
    // pid reveals that case, and the child leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output >= 0) {
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // A failed execv is not visible here: the caller gets a valid pid, the child exits with 127, and
  // the caller's wait runs out.
  return child;
}

bool Stack::LaunchDaemon(const std::string& name, const std::vector<std::string>& arguments, std::string& why) {
  const pid_t child = Launch(name, arguments, why);
  if (child > 0) children_.push_back(child);
  return child > 0;
}

bool Stack::PlugCamera(std::string& why) {
  if (camera_ > 0) return true;
  // Kept out of children_, so it can be stopped alone. After a timeout below camera_ stays set,
  // and UnplugCamera or the destructor still ends the process.
  camera_ = Launch(QUORVANE_PIPEWIRE_CAMERA, {kNodeName, kCameraName}, why);
  if (camera_ < 0) return false;
  if (!WaitFor([this] { return FindCamera() != nullptr; }, kCameraStart)) {
    why = "the camera node is not listed in time";
    return false;
  }
  // WirePlumber may still be starting: the first links can fail until it is there.
  if (!WaitFor(TakesAFrame, kCameraStart)) {
    why = "the camera node gives no frame in time";
    return false;
  }
  return true;
}

void Stack::UnplugCamera() {
  if (camera_ <= 0) return;
  Stop(camera_);
  // Forgets the reaped pid, so the destructor does not signal it again and PlugCamera can start a
  // new camera.
  camera_ = -1;
}

std::unique_ptr<GstDevice, platform::GstObjectUnref> Stack::FindCamera() const {
  // Through the program's own monitor: a second one would take its device messages away.
  for (capture::GstDevicePtr& device : capture::ListVideoSources()) {
    const platform::GCharPtr name(gst_device_get_display_name(device.get()));
    // `device` is a reference into the list, so its ownership must be moved out explicitly; the
    // other entries are released with the list.
    if (name != nullptr && std::string(name.get()) == kCameraName) return std::move(device);
  }
  return nullptr;
}

}  // namespace pipewire_stack
