#pragma once
// A capture driver is one small table of operations: what the capture window asks of the
// device behind driver number 0 to 9. All drivers are listed in one place (DriverTable.cpp).

#include <memory>
#include <string>
#include <vector>

#include "platform/capture/CaptureRecords.h"
#include "platform/capture/Frame.h"

class QWidget;

namespace capture {

// Takes every frame a driver delivers, for a recording. Called on the driver's streaming
// thread: it copies what it needs and returns quickly, and keeps no reference to the frame.
class FrameListener {
 public:
  virtual void OnFrame(const Frame& frame) = 0;

 protected:
  ~FrameListener() = default;
};

class CaptureDriver {
 public:
  virtual ~CaptureDriver() = default;

  // WM_CAP_DRIVER_CONNECT: open the device and start delivering frames. False when the
  // device is not there (any more). Connecting an already connected driver succeeds.
  virtual bool Connect() = 0;
  // WM_CAP_DRIVER_DISCONNECT: stop delivering frames and release the device.
  virtual void Disconnect() = 0;

  // WM_CAP_DRIVER_GET_NAME / _VERSION: false when the driver cannot answer.
  virtual bool GetName(std::string& name) const = 0;
  virtual bool GetVersion(std::string& version) const = 0;
  // WM_CAP_DRIVER_GET_CAPS. wDeviceIndex is filled in by the capture window.
  virtual bool GetCaps(CAPDRIVERCAPS& caps) const = 0;
  // The picture size the driver currently delivers (0 x 0 while not connected).
  virtual FrameSize GetVideoSize() const = 0;

  // The newest frame, or null when none has arrived yet. Frames keep arriving whether or
  // not the preview is on, so that a saved frame always shows the scene as it is now.
  // Called from the user-interface thread; drivers hand frames over under their own lock.
  virtual std::shared_ptr<const Frame> LatestFrame() const = 0;

  // Every frame from now on also goes to `listener` (null: to nobody), also across a change
  // of format. Called from the user-interface thread; once it returns, the previous listener
  // is neither running nor called again. False, whatever the argument, from a driver that
  // cannot hand out its frames: it cannot record.
  virtual bool SetFrameListener(FrameListener*) { return false; }

  // The driver's own modal dialogs (WM_CAP_DLG_VIDEOSOURCE, _VIDEOFORMAT, _VIDEODISPLAY).
  // False when the driver has no such dialog. The format dialog may change the video size.
  virtual bool ShowSourceDialog(QWidget* parent) = 0;
  virtual bool ShowFormatDialog(QWidget* parent) = 0;
  virtual bool ShowDisplayDialog(QWidget* parent) = 0;
};

// The drivers of this machine, in driver-number order (at most ten are used): the virtual
// camera first when QUORVANE_VIRTUAL_CAMERA is set, then the cameras of GStreamer's device
// monitor. Built anew by every call.
std::vector<std::unique_ptr<CaptureDriver>> DiscoverDrivers();

}  // namespace capture
