#pragma once
// The recording fake driver: drivers 0 to 9 as a test scripts them, and every capture message
// that reaches a capture window, in order.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/CaptureService.h"

namespace testing_support {

struct FakeDriverScript {
  std::string name = "Fake Camera";
  std::string version = "Version 1.0";
  CAPDRIVERCAPS caps{};
  capture::FrameSize size{320, 240};
  bool answersName = true;
  bool answersVersion = true;
  bool answersCaps = true;
  bool savesFrames = true;
  std::uint8_t pixelValue = 0x40;          // every byte of the frames it delivers
  std::optional<capture::FrameSize> formatDialogSize;  // the format dialog switches to it
  int sourceDialogs = 0, formatDialogs = 0, displayDialogs = 0;  // how often each was opened
  int connects = 0, disconnects = 0;
};

struct CaptureMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class FakeCaptureDevices {
 public:
  FakeCaptureDevices();  // installs itself in the capture service
  ~FakeCaptureDevices();
  FakeCaptureDevices(const FakeCaptureDevices&) = delete;
  FakeCaptureDevices& operator=(const FakeCaptureDevices&) = delete;

  // Puts a driver at that number and returns its script.
  FakeDriverScript& Install(int number);
  FakeDriverScript& Driver(int number) { return *scripts_[static_cast<std::size_t>(number)]; }

  const std::vector<CaptureMessage>& Messages() const { return messages_; }
  std::vector<UINT> MessageNumbers() const;
  std::vector<CaptureMessage> MessagesOf(UINT message) const;
  void ClearMessages() { messages_.clear(); }

 private:
  std::array<std::shared_ptr<FakeDriverScript>, 10> scripts_;
  std::vector<CaptureMessage> messages_;
};

}  // namespace testing_support
