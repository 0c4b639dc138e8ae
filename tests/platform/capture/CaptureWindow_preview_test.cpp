// The capture window's preview: each new frame is drawn once, as its bytes say, and a hidden
// window draws nothing at all.
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/PaintCounter.h"
#include "fixtures/PictureOnlyDriver.h"
#include "fixtures/WaitFor.h"
#include "platform/capture/CaptureWindow.h"

namespace {

using capture::Frame;
using namespace std::chrono_literals;

// Every pixel of the colour, with 0xEE in the unused byte and the row ends.
std::shared_ptr<const Frame> PlainFrame(int bytesPerPixel, QRgb colour) {
  constexpr int kWidth = 32;
  constexpr int kHeight = 24;
  // Each row is 8 bytes longer than its pixels: 4 * 32 + 8 = 136 bytes with four-byte pixels, 104
  // with three. Drawing that took the rows as packed would slip further with each line and pick up
  // 0xEE bytes.
  const int stride = bytesPerPixel * kWidth + 8;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * kHeight, 0xEE);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(y) * stride + bytesPerPixel * x;
      // Blue comes first in memory, so qRgb(30, 20, 10) is stored as 10, 20, 30. With four-byte
      // pixels pixel[3] keeps its 0xEE, which must not change the colour that is drawn.
      pixel[0] = static_cast<std::uint8_t>(qBlue(colour));
      pixel[1] = static_cast<std::uint8_t>(qGreen(colour));
      pixel[2] = static_cast<std::uint8_t>(qRed(colour));
    }
  }
  auto frame = std::make_shared<Frame>(Frame{kWidth, kHeight, stride, capture::FramePixels(std::move(bytes))});
  frame->bytesPerPixel = bytesPerPixel;
  return frame;
}

// Hands out whatever frame the test puts in, and counts how often it is asked.
class HandedFrames final : public PictureOnlyDriver {
 public:
  HandedFrames() : PictureOnlyDriver("Handed", {32, 24}) {}
  std::shared_ptr<const Frame> LatestFrame() const override {
    // Counting in a const method is why `asked` is mutable.
    ++asked;
    return current;
  }

  std::shared_ptr<const Frame> current;
  mutable int asked = 0;
};

template <typename Condition>
bool ProcessEventsUntil(Condition condition) {
  return WaitFor(condition, 10s, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
}

// Only for checks that nothing more happens.
void ProcessEventsFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class CapturePreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    auto driver = std::make_unique<HandedFrames>();
    // The plain pointer has to be taken before the move below: the window owns the driver from
    // then on, and the tests still need to reach it.
    driver_ = driver.get();
    capture::DriverList drivers;
    drivers.push_back(std::move(driver));
    window_ = new capture::CaptureWindow(&host_, std::move(drivers));
    window_->resize(32, 24);
    window_->installEventFilter(&counter_);
    ASSERT_TRUE(window_->Connect(0));
    window_->SetPreviewRate(1);
  }

  // The window shown and painted once, the count of paints back at 0.
  void ShowSettled() {
    host_.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return counter_.paints > 0; }));
    // Showing a window can cause more than one paint. Late ones have to pass before the count goes
    // back to 0, or a test would take them for a drawn frame.
    ProcessEventsFor(50ms);
    counter_.paints = 0;
  }

  // grab() renders the widget, which may itself count as a paint, so the tests check the count
  // before they call this or reset it afterwards.
  QRgb Shown() { return window_->grab().toImage().pixel(16, 12); }

  QWidget host_;
  capture::CaptureWindow* window_ = nullptr;  // a child of host_
  HandedFrames* driver_ = nullptr;           // owned by window_
  PaintCounter counter_;
};

TEST_F(CapturePreviewTest, DrawsEachNewFrameOnceAsItsBytesSay) {
  ShowSettled();
  window_->SetPreview(true);
  driver_->current = PlainFrame(4, qRgb(30, 20, 10));
  ASSERT_TRUE(ProcessEventsUntil([&] { return counter_.paints == 1; }));
  // Six more calls of LatestFrame with the same frame in place show that the preview is still
  // looking. Without them a count of 1 could just mean that it had stopped.
  const int askedBefore = driver_->asked;
  ASSERT_TRUE(ProcessEventsUntil([&] { return driver_->asked > askedBefore + 5; }))
      << "the preview keeps looking for new frames";
  ProcessEventsFor(20ms);
  EXPECT_EQ(counter_.paints, 1) << "a frame already shown is not drawn again";
  EXPECT_EQ(Shown(), qRgb(30, 20, 10));

  counter_.paints = 0;
  driver_->current = PlainFrame(3, qRgb(60, 50, 40));
  ASSERT_TRUE(ProcessEventsUntil([&] { return counter_.paints == 1; }));
  ProcessEventsFor(50ms);
  EXPECT_EQ(counter_.paints, 1);
  EXPECT_EQ(Shown(), qRgb(60, 50, 40));
}

TEST_F(CapturePreviewTest, AHiddenWindowDrawsNothingUntilItIsShown) {
  window_->SetPreview(true);
  driver_->current = PlainFrame(4, qRgb(1, 2, 3));
  ProcessEventsFor(100ms);
  // The second frame replaces the first unseen, so the pixel read after showing tells that the
  // newest frame is drawn.
  driver_->current = PlainFrame(4, qRgb(200, 100, 50));
  ProcessEventsFor(100ms);
  EXPECT_EQ(counter_.paints, 0);
  EXPECT_EQ(driver_->asked, 0) << "a hidden window does not even look for frames";

  host_.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Shown() == qRgb(200, 100, 50); }));
  host_.hide();
  // What was already queued when the window was hidden is worked off first, so that the number
  // taken next is final.
  ProcessEventsFor(20ms);
  const int asked = driver_->asked;
  counter_.paints = 0;
  driver_->current = PlainFrame(4, qRgb(9, 9, 9));
  ProcessEventsFor(100ms);
  EXPECT_EQ(counter_.paints, 0);
  EXPECT_EQ(driver_->asked, asked);
}

}  // namespace
