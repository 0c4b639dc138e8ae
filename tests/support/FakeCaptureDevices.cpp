/*
 * Stands in for the capture service's drivers with ones that answer from scripts the test can
 * change at any time. Each driver shares its script with the test, so settings flow in and call
 * counts flow back out. While the object lives, the service asks it for drivers and reports
 * messages to it.
 */
#include "support/FakeCaptureDevices.h"

#include <algorithm>

namespace testing_support {
namespace {

class FakeDriver final : public capture::CaptureDriver {
 public:
  explicit FakeDriver(std::shared_ptr<FakeDriverScript> script) : script_(std::move(script)) {}

  bool Connect() override {
    // An empty slot refuses to connect, so connected_ stays false and the size and frame calls
    // never touch the null script.
    if (!script_) return false;
    ++script_->connects;
    connected_ = true;
    return true;
  }
  void Disconnect() override {
    // Counts only a disconnect that ends a connection; a repeated call adds nothing.
    if (connected_) ++script_->disconnects;
    connected_ = false;
  }
  bool GetName(std::string& name) const override {
    if (!script_->answersName) return false;
    name = script_->name;
    return true;
  }
  bool GetVersion(std::string& version) const override {
    if (!script_->answersVersion) return false;
    version = script_->version;
    return true;
  }
  bool GetCaps(CAPDRIVERCAPS& caps) const override {
    if (!script_->answersCaps) return false;
    caps = script_->caps;
    return true;
  }
  capture::FrameSize GetVideoSize() const override { return connected_ ? script_->size : capture::FrameSize{}; }
  std::shared_ptr<const capture::Frame> LatestFrame() const override {
    if (!connected_ || !script_->savesFrames) return nullptr;
    // Built anew on each call, so a changed pixelValue or size shows in the next frame.
    auto frame = std::make_shared<capture::Frame>();
    frame->width = script_->size.width;
    frame->height = script_->size.height;
    // Three bytes a pixel without row padding: 320 by 240 gives rows of 960 bytes and 230,400
    // bytes in all.
    frame->stride = frame->width * 3;
    frame->pixels = capture::FramePixels(std::vector<std::uint8_t>(
        static_cast<std::size_t>(frame->stride) * static_cast<std::size_t>(frame->height), script_->pixelValue));
    return frame;
  }
  bool ShowSourceDialog(QWidget*) override {
    ++script_->sourceDialogs;
    return script_->caps.fHasDlgVideoSource != 0;
  }
  bool ShowFormatDialog(QWidget*) override {
    ++script_->formatDialogs;
    // The new size takes effect even if the caps deny having this dialog and the result is false.
    if (script_->formatDialogSize) script_->size = *script_->formatDialogSize;
    return script_->caps.fHasDlgVideoFormat != 0;
  }
  bool ShowDisplayDialog(QWidget*) override {
    ++script_->displayDialogs;
    return script_->caps.fHasDlgVideoDisplay != 0;
  }

 private:
  std::shared_ptr<FakeDriverScript> script_;  // null: no driver at this number
  bool connected_ = false;
};

}  // namespace

FakeCaptureDevices::FakeCaptureDevices() {
  capture::SetDriversForTesting([this] {
    capture::DriverList drivers;
    // Empty slots are added as well, so a driver's place in the list equals its number.
    for (const auto& script : scripts_) drivers.push_back(std::make_unique<FakeDriver>(script));
    return drivers;
  });
  capture::SetMessageObserver(
      [this](UINT message, WPARAM wParam, LPARAM lParam) { messages_.push_back({message, wParam, lParam}); });
}

FakeCaptureDevices::~FakeCaptureDevices() {
  // Both callbacks hold a pointer to this object and must be gone before it is.
  capture::SetDriversForTesting(nullptr);
  capture::SetMessageObserver(nullptr);
}

FakeDriverScript& FakeCaptureDevices::Install(int number) {
  auto& slot = scripts_[static_cast<std::size_t>(number)];
  // The number must be 0 to 9. Installing again starts a fresh script, while drivers already made
  // keep the former one.
  slot = std::make_shared<FakeDriverScript>();
  return *slot;
}

std::vector<UINT> FakeCaptureDevices::MessageNumbers() const {
  std::vector<UINT> numbers;
  for (const CaptureMessage& m : messages_) numbers.push_back(m.message);
  return numbers;
}

std::vector<CaptureMessage> FakeCaptureDevices::MessagesOf(UINT message) const {
  std::vector<CaptureMessage> found;
  std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(found),
               [message](const CaptureMessage& m) { return m.message == message; });
  return found;
}

}  // namespace testing_support
