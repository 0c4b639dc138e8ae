#include "platform/capture/DeviceCamera.h"

#include <algorithm>
#include <cctype>

#include "platform/GStreamer.h"
#include "platform/capture/DeviceCameraDialogs.h"
#include "platform/capture/DeviceCameraIdentity.h"
#include "platform/capture/DeviceCameraWatch.h"
#include "platform/capture/GstFramePipeline.h"
#include "platform/ui/FramePlacement.h"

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

bool Holds(const std::string& text, const std::string& part) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&lower](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::vector<DeviceFormat> FormatsOf(GstDevice* device) {
  GstCaps* caps = gst_device_get_caps(device);
  std::vector<DeviceFormat> formats = FormatsOfCaps(caps);
  if (caps != nullptr) gst_caps_unref(caps);
  return formats;
}

}  // namespace

DeviceCamera::DeviceCamera(GstDevice* device)
    : device_(GST_DEVICE(gst_object_ref(device))),
      name_(CutUtf8(IdentityOf(device).name, kMaxNameLength)),
      version_(CutUtf8(VersionTextOf(device), kMaxVersionLength)),
      formats_(FormatsOf(device)),
      choice_(DefaultChoice(formats_)) {}

DeviceCamera::~DeviceCamera() {
  Disconnect();
  gst_object_unref(device_);
}

bool DeviceCamera::Connect() {
  if (connected_ && pipeline_ && !pipeline_->Failed()) return true;
  connected_ = Restart();
  return connected_;
}

void DeviceCamera::Disconnect() {
  StopPipeline();
  connected_ = false;
}

// device ! capsfilter ! decodebin ! videoconvert ! appsink: the filter holds the device to the
// chosen format, decodebin passes raw formats straight on and decodes MJPEG with jpegdec.
bool DeviceCamera::StartPipeline() {
  platform::EnsureGStreamer();
  GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("device-camera")));
  GstElement* source = gst_device_create_element(device_, nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", GstFramePipeline::kSinkName);
  bool built = true;
  for (GstElement* element : {source, filter, decoder, convert, sink}) {
    if (element != nullptr) {
      gst_bin_add(GST_BIN(pipeline), element);
    } else {
      built = false;
    }
  }
  built = built && gst_element_link_many(source, filter, decoder, nullptr) && gst_element_link(convert, sink);
  if (!built) {
    gst_object_unref(pipeline);
    return false;
  }
  if (choice_) {
    GstCaps* caps = CapsOfChoice(*choice_);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  // A camera is live: frames go out as they come rather than by the pipeline clock.
  g_object_set(sink, "sync", FALSE, nullptr);
  LinkVideoPadsTo(decoder, convert);
  gst_object_ref(source);
  pipeline_ = GstFramePipeline::Start(pipeline, false);
  if (pipeline_) {
    size_ = pipeline_->VideoSize();
    pipeline_->SetFrameListener(listener_);
    controls_ = DiscoverControls(device_, source);
    RestoreControlValues();
    GstFramePipeline* running = pipeline_.get();
    watch_ = std::make_unique<DeviceRemovalWatch>(device_, [running] { running->MarkFailed(); });
  }
  gst_object_unref(source);
  return pipeline_ != nullptr;
}

void DeviceCamera::StopPipeline() {
  watch_.reset();
  controls_.reset();
  pipeline_.reset();
}

bool DeviceCamera::Restart() {
  StopPipeline();
  return StartPipeline();
}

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
  caps.fHasDlgVideoSource = controls_ ? TRUE : FALSE;
  caps.fHasDlgVideoFormat = ChoiceCount(formats_) > 1 ? TRUE : FALSE;
  caps.fHasDlgVideoDisplay = FALSE;
  caps.fCaptureInitialized = connected_ ? TRUE : FALSE;
  caps.fDriverSuppliesPalettes = FALSE;
  return true;
}

FrameSize DeviceCamera::GetVideoSize() const { return connected_ ? size_ : FrameSize{}; }

std::shared_ptr<const Frame> DeviceCamera::LatestFrame() const {
  return pipeline_ ? pipeline_->LatestFrame() : nullptr;
}

bool DeviceCamera::SetFrameListener(FrameListener* listener) {
  listener_ = listener;
  if (pipeline_) pipeline_->SetFrameListener(listener);
  return true;
}

bool DeviceCamera::ShowSourceDialog(QWidget* parent) {
  if (!controls_) return false;
  DeviceSourceDialog dialog(parent, *controls_);
  ui::CentreOverOwner(dialog);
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
  if (!connected_ || (!changed && pipeline_ && !pipeline_->Failed())) return true;
  if (!Restart() && changed) {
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
    std::stable_partition(sources.begin(), sources.end(), [&preferred](const auto& source) {
      return Holds(source.first.name, preferred) || Holds(source.first.path, preferred);
    });
  }
  std::vector<std::unique_ptr<CaptureDriver>> cameras;
  for (const auto& source : sources) {
    if (cameras.size() >= limit) break;
    cameras.push_back(std::make_unique<DeviceCamera>(source.second));
  }
  return cameras;
}

// Asking a monitor that was never started probes each provider once and returns, so a
// machine without cameras answers at once instead of waiting for devices to appear.
std::vector<std::unique_ptr<CaptureDriver>> DiscoverDeviceCameras(std::size_t limit, const std::string& preferred) {
  platform::EnsureGStreamer();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, kVideoSource, nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  std::vector<std::unique_ptr<CaptureDriver>> cameras = MakeDeviceCameras(devices, limit, preferred);
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return cameras;
}

}  // namespace capture
