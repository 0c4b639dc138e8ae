/*
 * Turns GStreamer video sources into capture drivers and runs one pipeline for each connected
 * camera. Discovery sorts and limits the devices, then wraps each in a DeviceCamera, which opens
 * nothing until Connect. Every start goes through Restart: the old pipeline is torn down, a new
 * one is built from the current choice, then the controls are found, their remembered values given
 * again and the removal watch set. The dialogs feed this path, the format dialog by changing the
 * choice and restarting, the source dialog by filling the remembered values.
 */
#include "platform/capture/DeviceCamera.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/GStreamer.h"
#include "platform/GstDiagnostics.h"
#include "platform/capture/DeviceCameraDialogs.h"
#include "platform/capture/DeviceCameraIdentity.h"
#include "platform/capture/DeviceCameraWatch.h"
#include "platform/capture/GstFramePipeline.h"
#include "platform/capture/GstPipelineBuilder.h"
#include "platform/capture/JpegToPixels.h"
#include "platform/ui/FramePlacement.h"

namespace capture {
namespace {

using platform::GstCapsPtr;
using platform::GstElementPtr;

constexpr const char* kVideoSource = "Video/Source";
constexpr const char* kMotionJpeg = "MJPEG";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped; while it continues a character, the cut moves back
  // to where that character starts. With a limit of 99 and a two-byte character at bytes 98 and
  // 99, end goes from 99 to 98 and the whole character is left out.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

bool Holds(const std::string& text, const std::string& part) {
  // Taking unsigned char matters: UTF-8 bytes above 127 can be negative as plain char, for which
  // tolower is undefined. Case is folded byte by byte.
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&lower](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::vector<DeviceFormat> FormatsOf(GstDevice* device) {
  const GstCapsPtr caps(gst_device_get_caps(device));
  return FormatsOfCaps(caps.get());
}

}  // namespace

// The default choice is computed from formats_, so formats_ must stay declared before choice_:
// members are initialised in the order of their declaration.
DeviceCamera::DeviceCamera(GstDevice* device)
    : device_(GST_DEVICE(gst_object_ref(device))),
      name_(CutUtf8(IdentityOf(device).name, kMaxNameLength)),
      version_(CutUtf8(VersionTextOf(device), kMaxVersionLength)),
      formats_(FormatsOf(device)),
      choice_(DefaultChoice(formats_)) {}

DeviceCamera::~DeviceCamera() { Disconnect(); }

bool DeviceCamera::Connect() {
  // connected_ stays true when the frames stop by themselves, so the stream is asked as well; a
  // connected camera with a dead stream falls through to a restart.
  if (connected_ && stream_.Running()) return true;
  connected_ = Restart();
  return connected_;
}

void DeviceCamera::Disconnect() {
  StopPipeline();
  connected_ = false;
}

// The cheapest path to the frames the sink asks for: raw video goes through the converter, MJPEG
// is decoded straight into the sink's pixels (see JpegToPixels.h). A camera without a choice
// negotiates on its own through decodebin.
GstElementPtr DeviceCamera::BuildPipeline(GstElement*& source) const {
  GstPipelineBuilder builder("device-camera");
  source = builder.Add(gst_device_create_element(device_.get(), nullptr), "from the device");
  GstElement* sink = builder.Add("appsink", GstFramePipeline::kSinkName);
  if (!choice_) {
    GstElement* decoder = builder.Add("decodebin");
    GstElement* convert = builder.Add("videoconvert");
    // decodebin adds its source pads only once it has seen the stream, so its link to the
    // converter cannot be made here like the others and is left to LinkVideoPadsTo.
    if (builder.Link({source, decoder}) && builder.Link({convert, sink})) LinkVideoPadsTo(decoder, convert);
  } else {
    GstElement* filter = builder.Add("capsfilter");
    GstElement* convert = choice_->encoding == kMotionJpeg ? builder.Add(MakeJpegToPixels(), "JPEG decoder")
                                                           : builder.Add("videoconvert");
    if (builder.Link({source, filter, convert, sink})) {
      const GstCapsPtr caps(CapsOfChoice(*choice_));
      // The filter takes its own reference to the caps, so this one may end with the block.
      g_object_set(filter, "caps", caps.get(), nullptr);
      GST_CAT_INFO(quorvane_debug, "camera %s held to %" GST_PTR_FORMAT, name_.c_str(), caps.get());
    }
  }
  // A camera is live: frames go out as they come rather than by the pipeline clock.
  if (sink != nullptr) g_object_set(sink, "sync", FALSE, nullptr);
  return builder.Finish();
}

bool DeviceCamera::StartPipeline() {
  platform::EnsureGStreamer();
  GstElement* source = nullptr;
  if (!stream_.Start(BuildPipeline(source), false)) {
    std::fprintf(stderr, "quorvane: camera %s does not start\n", name_.c_str());
    return false;
  }
  // Written only after a successful start. When a restart from the format dialog fails, connected_
  // is still true and GetVideoSize goes on giving the last size that worked.
  size_ = stream_.VideoSize();
  GST_CAT_INFO(quorvane_debug, "camera %s connected at %dx%d", name_.c_str(), size_.width, size_.height);
  // The controls are tied to this pipeline's source element, so they are discovered anew at each
  // start and the remembered values follow at once.
  controls_ = DiscoverControls(device_.get(), source);
  RestoreControlValues();
  watch_ = std::make_unique<DeviceRemovalWatch>(device_.get(), [this] { stream_.MarkFailed(); });
  return true;
}

// Undoes StartPipeline backwards: the watch first, because its callback reaches into stream_, then
// the controls, before the source element they were found on. Restart also comes here before the
// first start, when both pointers are null.
void DeviceCamera::StopPipeline() {
  watch_.reset();
  controls_.reset();
  stream_.Stop();
}

// When the start fails, the camera is left stopped and without controls. connected_ is not
// touched; that is up to the caller.
bool DeviceCamera::Restart() {
  StopPipeline();
  return StartPipeline();
}

// Needs controls_, which ShowSourceDialog has checked. Values are kept by name, since the list is
// built again at each start. All readable controls are stored, not just those the user moved; an
// unreadable one keeps its earlier entry.
void DeviceCamera::RememberControlValues() {
  const std::vector<DeviceControl>& list = controls_->List();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (const std::optional<int> value = controls_->Value(i)) chosenValues_[list[i].name] = *value;
  }
}

// In the device's order, so that a mode switch (automatic exposure) comes before the values it
// governs (exposure time).
void DeviceCamera::RestoreControlValues() {
  if (!controls_) return;
  const std::vector<DeviceControl>& list = controls_->List();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto chosen = chosenValues_.find(list[i].name);
    if (chosen != chosenValues_.end()) controls_->SetValue(i, chosen->second);
  }
}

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
  // The dialog flags use the same tests as the dialogs themselves: controls_ for the source
  // dialog, more than one choice for the format dialog. A change to one test needs the same change
  // in the other.
  caps.fHasDlgVideoSource = controls_ ? TRUE : FALSE;
  caps.fHasDlgVideoFormat = ChoiceCount(formats_) > 1 ? TRUE : FALSE;
  caps.fHasDlgVideoDisplay = FALSE;
  caps.fCaptureInitialized = connected_ ? TRUE : FALSE;
  caps.fDriverSuppliesPalettes = FALSE;
  return true;
}

FrameSize DeviceCamera::GetVideoSize() const { return connected_ ? size_ : FrameSize{}; }

std::shared_ptr<const Frame> DeviceCamera::LatestFrame() const { return stream_.LatestFrame(); }

bool DeviceCamera::SetFrameListener(FrameListener* listener) {
  stream_.SetFrameListener(listener);
  return true;
}

bool DeviceCamera::ShowSourceDialog(QWidget* parent) {
  if (!controls_) return false;
  DeviceSourceDialog dialog(parent, *controls_);
  ui::CentreOverOwner(dialog);
  // A cancelled dialog has put the opening values back itself, so there is nothing to remember.
  // The result tells that the dialog was shown, not that it was accepted.
  if (dialog.exec() == QDialog::Accepted) RememberControlValues();
  return true;
}

// A new choice restarts the camera in it (or in the old one, should the new one fail); a camera
// whose frames stopped is restarted whatever the choice, so that one plugged in again is back.
bool DeviceCamera::ShowFormatDialog(QWidget* parent) {
  if (ChoiceCount(formats_) < 2) return false;
  DeviceFormatDialog dialog(parent, formats_, choice_);
  ui::CentreOverOwner(dialog);
  std::optional<DeviceFormatChoice> chosen;
  if (dialog.exec() == QDialog::Accepted) chosen = dialog.ChosenFormat();
  const bool changed = chosen && chosen != choice_;
  const std::optional<DeviceFormatChoice> previous = choice_;
  if (changed) choice_ = chosen;
  // While disconnected, a new choice just waits in choice_ for the next Connect; a restart here
  // would run the pipeline with connected_ false.
  if (!connected_ || (!changed && stream_.Running())) return true;
  if (!Restart() && changed) {
    // The old choice must be back before the second Restart, because BuildPipeline reads choice_.
    // Should that start fail too, connected_ stays true without frames, and a later Connect tries
    // again.
    choice_ = previous;
    Restart();
  }
  return true;
}

bool DeviceCamera::ShowDisplayDialog(QWidget*) { return false; }

std::vector<std::unique_ptr<CaptureDriver>> MakeDeviceCameras(GList* devices, std::size_t limit,
                                                              const std::string& preferred) {
  std::vector<std::pair<DeviceIdentity, GstDevice*>> sources;
  for (GList* item = devices; item != nullptr; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    if (gst_device_has_classes(device, kVideoSource)) sources.emplace_back(IdentityOf(device), device);
  }
  std::stable_sort(sources.begin(), sources.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!preferred.empty()) {
    // A stable partition keeps the sorted order within both groups: sorted A, B, C with only C
    // preferred becomes C, A, B.
    std::stable_partition(sources.begin(), sources.end(), [&preferred](const auto& source) {
      return Holds(source.first.name, preferred) || Holds(source.first.path, preferred);
    });
  }
  std::vector<std::unique_ptr<CaptureDriver>> cameras;
  for (const auto& source : sources) {
    // The limit applies after the ordering, so a preferred camera is not cut off by its place in
    // the sort: with a limit of 2, the example above gives C and A.
    if (cameras.size() >= limit) break;
    GST_CAT_INFO(quorvane_debug, "camera %zu: %s (%s, %s)", cameras.size(), source.first.name.c_str(),
                 source.first.api.c_str(), source.first.path.c_str());
    cameras.push_back(std::make_unique<DeviceCamera>(source.second));
  }
  return cameras;
}

std::vector<std::unique_ptr<CaptureDriver>> DiscoverDeviceCameras(std::size_t limit, const std::string& preferred) {
  platform::EnsureGStreamer();
  const std::vector<GstDevicePtr> sources = ListVideoSources();
  GList* devices = nullptr;
  // The list borrows its pointers from sources, which holds the references until the return.
  // g_list_free releases just the list nodes, and each camera has taken its own reference by then.
  for (const GstDevicePtr& device : sources) devices = g_list_append(devices, device.get());
  std::vector<std::unique_ptr<CaptureDriver>> cameras = MakeDeviceCameras(devices, limit, preferred);
  g_list_free(devices);
  return cameras;
}

}  // namespace capture
