#pragma once
// A camera found by GStreamer's device monitor (v4l2, PipeWire, libcamera): its own source
// element held to the chosen format, decoded and converted to the frames the sink asks for; its own controls in
// its source dialog, its formats in its format dialog.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/CameraStream.h"
#include "platform/capture/CaptureDriver.h"
#include "platform/capture/DeviceControls.h"
#include "platform/capture/DeviceFormats.h"

namespace capture {

class DeviceRemovalWatch;

class DeviceCamera final : public CaptureDriver {
 public:
  static constexpr std::size_t kMaxNameLength = 99;
  static constexpr std::size_t kMaxVersionLength = 49;

  // Keeps a reference to `device`.
  explicit DeviceCamera(GstDevice* device);
  ~DeviceCamera() override;
  DeviceCamera(const DeviceCamera&) = delete;
  DeviceCamera& operator=(const DeviceCamera&) = delete;

  // Also brings back a camera whose frames stopped (unplugged and plugged in again).
  bool Connect() override;
  void Disconnect() override;
  bool GetName(std::string& name) const override;
  bool GetVersion(std::string& version) const override;
  // fHasDlgVideoSource once a connection has found controls; fHasDlgVideoFormat when the
  // device offers more than one format.
  bool GetCaps(CAPDRIVERCAPS& caps) const override;
  // After a fault the last size stays, so the windows keep theirs while the frames are gone.
  FrameSize GetVideoSize() const override;
  std::shared_ptr<const Frame> LatestFrame() const override;
  bool SetFrameListener(FrameListener* listener) override;
  bool ShowSourceDialog(QWidget* parent) override;
  bool ShowFormatDialog(QWidget* parent) override;
  bool ShowDisplayDialog(QWidget* parent) override;

 private:
  // `source` is set to the device's element within it.
  platform::GstElementPtr BuildPipeline(GstElement*& source) const;
  bool StartPipeline();
  void StopPipeline();
  bool Restart();
  void RememberControlValues();
  void RestoreControlValues();

  const std::unique_ptr<GstDevice, platform::GstObjectUnref> device_;
  std::string name_;
  std::string version_;
  std::vector<DeviceFormat> formats_;
  std::optional<DeviceFormatChoice> choice_;  // nothing: the source negotiates on its own
  // The values set in the source dialog, by control name, given again at every connection.
  std::map<std::string, int> chosenValues_;

  // All of this belongs to the user-interface thread; the watch reaches the stream only
  // through CameraStream::MarkFailed, and is gone before the pipeline goes.
  bool connected_ = false;
  FrameSize size_;
  CameraStream stream_;
  std::unique_ptr<DeviceControls> controls_;
  std::unique_ptr<DeviceRemovalWatch> watch_;
};

// The video sources among `devices`, ordered by a stable identity (device path or node, then
// API and name) so that a camera keeps its driver number whatever order they were listed in;
// at most `limit` of them. Cameras whose name or path holds `preferred` (any case; when not
// empty) come first, the others after them. `devices` is a GList of GstDevice*, left to the
// caller.
std::vector<std::unique_ptr<CaptureDriver>> MakeDeviceCameras(GList* devices, std::size_t limit,
                                                              const std::string& preferred = {});

// The cameras of this machine as the program's device monitor lists them (see
// ListVideoSources).
std::vector<std::unique_ptr<CaptureDriver>> DiscoverDeviceCameras(std::size_t limit,
                                                                  const std::string& preferred = {});

}  // namespace capture
