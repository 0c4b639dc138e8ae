#pragma once
// The capture service with given cameras inside a parent window of its own, and the waits that
// tests of real cameras need: for a new frame, for frames to stop, for a recording to end.

#include <gst/gst.h>

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/DeviceCamera.h"
#include "platform/ui/WindowAccess.h"

using FramePointer = std::shared_ptr<const capture::Frame>;

// A frame other than `previous`; null when none comes within ten seconds.
inline FramePointer NextFrame(const capture::CaptureDriver& driver, const FramePointer& previous = nullptr) {
  FramePointer frame;
  WaitFor([&] {
    frame = driver.LatestFrame();
    return frame && frame != previous;
  });
  return frame && frame != previous ? frame : nullptr;
}

// True once the driver gives no frame; false when it still does after ten seconds.
inline bool FramesStop(const capture::CaptureDriver& driver) {
  return WaitFor([&] { return driver.LatestFrame() == nullptr; });
}

class CaptureWindowFixture {
 protected:
  void Open(const std::vector<GstDevice*>& devices) {
    OpenWith([this, devices] {
      capture::DriverList drivers;
      for (GstDevice* device : devices) {
        drivers.push_back(std::make_unique<capture::DeviceCamera>(device));
        cameras_.push_back(drivers.back().get());
      }
      return drivers;
    });
  }

  // The capture window with the drivers that `makeDrivers` makes.
  void OpenWith(std::function<capture::DriverList()> makeDrivers) {
    capture::SetDriversForTesting(std::move(makeDrivers));
    WindowAccess::AttachTo(parentObject_, &parent_);
    window_ = capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                      parentObject_.GetSafeHwnd(), 0);
    capture::SetDriversForTesting(nullptr);
    ASSERT_NE(window_, nullptr);
  }

  CAPSTATUS Status() {
    CAPSTATUS status;
    EXPECT_TRUE(capGetStatus(window_, &status, sizeof status));
    return status;
  }

  capture::FrameSize StatusSize() {
    const CAPSTATUS status = Status();
    return {static_cast<int>(status.uiImageWidth), static_cast<int>(status.uiImageHeight)};
  }

  // The size in the header of a saved frame; 0 x 0 when none was saved.
  capture::FrameSize SavedFrameSize(const char* fileName) {
    capFileSaveDIB(window_, fileName);
    const Bytes file = ReadFileBytes(fileName);
    if (file.size() < 54) return {};
    return {file[18] | file[19] << 8, file[22] | file[23] << 8};
  }

  // Starts a recording without sound into `fileName` and waits until it holds `frames` frames.
  void Record(const char* fileName, unsigned frames) {
    CAPTUREPARMS parameters;
    ASSERT_TRUE(capCaptureGetSetup(window_, &parameters, sizeof parameters));
    parameters.fYield = TRUE;
    parameters.fCaptureAudio = FALSE;
    ASSERT_TRUE(capCaptureSetSetup(window_, &parameters, sizeof parameters));
    ASSERT_TRUE(capFileSetCaptureFile(window_, fileName));
    ASSERT_TRUE(capCaptureSequence(window_));
    ASSERT_TRUE(WaitFor([&] { return Status().dwCurrentVideoFrame >= frames; }));
  }

  // Stops the recording and waits until its file is complete.
  void StopRecording() {
    EXPECT_TRUE(capCaptureStop(window_));
    ASSERT_TRUE(WaitFor([&] { return !Status().fCapturingNow; }, std::chrono::seconds(20)));
  }

  const capture::CaptureDriver& Driver() const { return *cameras_.front(); }

  TemporaryWorkingDirectory folder_;
  QWidget parent_;
  CWnd parentObject_;
  HWND window_ = nullptr;
  std::vector<const capture::CaptureDriver*> cameras_;  // owned by the capture window
};
