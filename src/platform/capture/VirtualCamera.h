#pragma once
// The built-in virtual camera, driver 0 when QUORVANE_VIRTUAL_CAMERA is set: a painted room
// with an object passing every ten seconds, the same room without motion, GStreamer's moving
// ball, or a video file played in a loop. A file that is not a regular one (a FIFO, a device)
// is refused like one that does not exist.

#include <chrono>
#include <memory>
#include <string>

#include "platform/capture/CameraStream.h"
#include "platform/capture/CaptureDriver.h"

namespace capture {

class CameraFile;
struct VirtualSceneFeed;

enum class VirtualScene { kScene, kStill, kBall, kLight, kRamp, kSpecks, kFile };

struct VirtualCameraSetting {
  VirtualScene scene = VirtualScene::kScene;
  std::string filePath;  // for kFile only
  bool operator==(const VirtualCameraSetting&) const = default;
};

// "still", "ball", "light", "ramp", "specks" and "file:PATH" name their scenes; "scene", "1" and anything else is the room
// with the passing object.
VirtualCameraSetting ParseVirtualCameraSetting(const std::string& value);

class VirtualCamera final : public CaptureDriver {
 public:
  static constexpr FrameSize kSizes[] = {{160, 120}, {320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
  static constexpr FrameSize kDefaultSize = {320, 240};
  static constexpr int kFramesPerSecond = 30;
  static constexpr int kDefaultNoiseAmplitude = 2;

  // `setting` is the value of QUORVANE_VIRTUAL_CAMERA.
  explicit VirtualCamera(const std::string& setting);
  ~VirtualCamera() override;

  bool Connect() override;
  void Disconnect() override;
  bool GetName(std::string& name) const override;
  bool GetVersion(std::string& version) const override;
  bool GetCaps(CAPDRIVERCAPS& caps) const override;
  FrameSize GetVideoSize() const override;
  std::shared_ptr<const Frame> LatestFrame() const override;
  bool SetFrameListener(FrameListener* listener) override;
  bool ShowSourceDialog(QWidget* parent) override;
  bool ShowFormatDialog(QWidget* parent) override;
  bool ShowDisplayDialog(QWidget* parent) override;

 private:
  bool StartPipeline();
  void StopPipeline();
  void Restart();

  // Everything here belongs to the user-interface thread; the pipeline's streaming thread
  // reaches only the feed (see VirtualSceneFeed) and the file's descriptor.
  VirtualCameraSetting setting_;
  std::string filePath_;  // the file of the original setting, offered again by the source dialog
  FrameSize chosenSize_ = kDefaultSize;
  int noiseAmplitude_ = kDefaultNoiseAmplitude;
  bool connected_ = false;
  std::chrono::steady_clock::time_point connectTime_;
  std::unique_ptr<VirtualSceneFeed> feed_;
  std::unique_ptr<CameraFile> file_;
  CameraStream stream_;  // declared after what its pipeline reads, so it stops first
};

}  // namespace capture
