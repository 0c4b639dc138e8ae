#pragma once
// A camera found by GStreamer's device monitor (v4l2, PipeWire, libcamera): its own source
// element, decoded and converted to BGR frames.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/CaptureDriver.h"

// GStreamer's own declarations; its headers are left to the sources, since GLib's TRUE and
// FALSE macros must come after the capture records.
typedef struct _GstDevice GstDevice;
typedef struct _GList GList;

namespace capture {

class GstFramePipeline;

class DeviceCamera final : public CaptureDriver {
 public:
  static constexpr std::size_t kMaxNameLength = 99;
  static constexpr std::size_t kMaxVersionLength = 49;

  // Keeps a reference to `device`.
  explicit DeviceCamera(GstDevice* device);
  ~DeviceCamera() override;
  DeviceCamera(const DeviceCamera&) = delete;
  DeviceCamera& operator=(const DeviceCamera&) = delete;

  bool Connect() override;
  void Disconnect() override;
  bool GetName(std::string& name) const override;
  bool GetVersion(std::string& version) const override;
  bool GetCaps(CAPDRIVERCAPS& caps) const override;
  FrameSize GetVideoSize() const override;
  std::shared_ptr<const Frame> LatestFrame() const override;
  bool ShowSourceDialog(QWidget* parent) override;
  bool ShowFormatDialog(QWidget* parent) override;
  bool ShowDisplayDialog(QWidget* parent) override;

 private:
  GstDevice* device_;
  std::string name_;
  std::string version_;
  std::unique_ptr<GstFramePipeline> pipeline_;  // user-interface thread only
};

// The video sources among `devices`, ordered by a stable identity (device path or node, then
// API and name) so that a camera keeps its driver number whatever order they were listed in;
// at most `limit` of them. `devices` is a GList of GstDevice*, left to the caller.
std::vector<std::unique_ptr<CaptureDriver>> MakeDeviceCameras(GList* devices, std::size_t limit);

// The cameras of this machine as GStreamer's device monitor probes them, without starting it.
std::vector<std::unique_ptr<CaptureDriver>> DiscoverDeviceCameras(std::size_t limit);

}  // namespace capture
