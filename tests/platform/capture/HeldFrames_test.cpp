// Frames are GStreamer's own buffers, drawn and saved without a copy: what the comparison saves
// and what a recording writes must each be one whole frame as it arrived, however many newer
// frames the streaming thread takes meanwhile.
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/AviProbe.h"
#include "fixtures/FileBytes.h"
#include "fixtures/PictureOnlyDriver.h"
#include "fixtures/WaitFor.h"
#include "platform/GStreamer.h"
#include "platform/GstHandles.h"
#include "CaptureWindowFixture.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/GstFrameSink.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::size_t kPictureBytes = 3 * kWidth * kHeight;

// Rows of B G R from the top, as ffmpeg gives a decoded picture.
Bytes PictureOf(const capture::Frame& frame) {
  Bytes picture;
  picture.reserve(kPictureBytes);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* pixel = frame.Row(y);
    for (int x = 0; x < frame.width; ++x, pixel += frame.bytesPerPixel) picture.insert(picture.end(), pixel, pixel + 3);
  }
  return picture;
}

// A camera of GStreamer's snow, which differs in every frame, through the program's frame sink.
// Every frame is copied the moment it arrives, before it goes on to the capture window's
// listener: the record of what the camera really delivered.
class SnowCamera final : public PictureOnlyDriver, private capture::FrameListener {
 public:
  SnowCamera() : PictureOnlyDriver("Snow", {kWidth, kHeight}) {
    platform::EnsureGStreamer();
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(
        "videotestsrc pattern=snow is-live=true ! video/x-raw,format=BGRx,width=64,height=48,framerate=30/1 ! "
        "appsink name=frames",
        nullptr))));
    const platform::GstElementPtr appsink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "frames"));
    sink_ = std::make_unique<capture::GstFrameSink>(appsink.get());
    sink_->SetListener(this);
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  ~SnowCamera() override {
    sink_->SetListener(nullptr);
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  std::shared_ptr<const capture::Frame> LatestFrame() const override { return sink_->Latest(); }
  bool SetFrameListener(capture::FrameListener* listener) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_ = listener;
    return true;
  }

  std::size_t DeliveredCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return delivered_.size();
  }
  std::vector<Bytes> Delivered() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }

 private:
  void OnFrame(const capture::Frame& frame) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    delivered_.push_back(PictureOf(frame));
    if (next_ != nullptr) next_->OnFrame(frame);
  }

  platform::GstElementPtr pipeline_;
  std::unique_ptr<capture::GstFrameSink> sink_;
  mutable std::mutex mutex_;  // guards both below, between the streaming thread and the test
  capture::FrameListener* next_ = nullptr;
  std::vector<Bytes> delivered_;
};

// The place of `picture` among the delivered frames; -1 when it is none of them, as a frame
// written over while it was held would be.
long IndexAmong(const std::vector<Bytes>& delivered, const Bytes& picture) {
  const auto found = std::find(delivered.begin(), delivered.end(), picture);
  return found == delivered.end() ? -1 : found - delivered.begin();
}

// Rows of B G R from the top, out of a 24-bit bottom-up BMP of the camera's size.
Bytes PictureOfBmp(const Bytes& file) {
  constexpr std::size_t kHeader = 54;  // BITMAPFILEHEADER and BITMAPINFOHEADER
  constexpr std::size_t kRow = 3 * kWidth;  // already a multiple of 4: no padding
  Bytes picture;
  if (file.size() != kHeader + kPictureBytes) return picture;
  for (int y = kHeight - 1; y >= 0; --y) {
    const auto row = file.begin() + static_cast<long>(kHeader + kRow * y);
    picture.insert(picture.end(), row, row + kRow);
  }
  return picture;
}

// Every recorded picture, as ffmpeg decodes the file.
std::vector<Bytes> RecordedPictures(const std::string& fileName) {
  const std::string all =
      CommandOutput("ffmpeg -nostdin -v error -i '" + fileName + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  std::vector<Bytes> pictures;
  for (std::size_t start = 0; start + kPictureBytes <= all.size(); start += kPictureBytes) {
    pictures.emplace_back(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(start + kPictureBytes));
  }
  return pictures;
}

// Each of `pictures` is one of the `delivered` frames, none older than the one before it, as a
// frame written over while it was held would be; `distinct` counts those unlike the one before.
testing::AssertionResult AreDeliveredInOrder(const std::vector<Bytes>& pictures, const std::vector<Bytes>& delivered,
                                             long& distinct) {
  long previous = -1;
  distinct = 0;
  for (std::size_t number = 0; number < pictures.size(); ++number) {
    const long index = IndexAmong(delivered, pictures[number]);
    if (index < 0) return testing::AssertionFailure() << "picture " << number << " is no frame the camera delivered";
    if (index < previous) return testing::AssertionFailure() << "picture " << number << " is older than the one before";
    distinct += index != previous;
    previous = index;
  }
  return testing::AssertionSuccess();
}

class HeldFramesTest : public testing::Test, protected CaptureWindowFixture {
 protected:
  void SetUp() override {
    OpenWith([this] {
      capture::DriverList drivers;
      auto camera = std::make_unique<SnowCamera>();
      camera_ = camera.get();
      drivers.push_back(std::move(camera));
      return drivers;
    });
    ASSERT_EQ(capDriverConnect(window_, 0), TRUE);
    ASSERT_TRUE(WaitFor([this] { return camera_->LatestFrame() != nullptr; }));
  }

  SnowCamera* camera_ = nullptr;  // owned by the capture window
};

// The comparison's AKT.BMP is written from the newest frame while the camera goes on: once
// after each new frame, for a second.
TEST_F(HeldFramesTest, EverySavedFrameIsOneWholeFrameAsItArrived) {
  std::vector<Bytes> saved;
  for (int save = 0; save < 30; ++save) {
    const std::size_t before = camera_->DeliveredCount();
    ASSERT_TRUE(WaitFor([&] { return camera_->DeliveredCount() > before; })) << "the camera stopped";
    ASSERT_EQ(capFileSaveDIB(window_, "AKT.BMP"), TRUE);
    saved.push_back(PictureOfBmp(ReadFileBytes("AKT.BMP")));
  }
  long distinct = 0;
  EXPECT_TRUE(AreDeliveredInOrder(saved, camera_->Delivered(), distinct));
  EXPECT_GE(distinct, 25) << "the saves should have taken the newest frame each time";
}

// A recording of 60 frames holds the camera's frames in the order they came.
TEST_F(HeldFramesTest, EveryRecordedFrameIsOneWholeFrameInTheOrderTheyArrived) {
  Record("snow.avi", 60);
  StopRecording();
  const std::vector<Bytes> recorded = RecordedPictures("snow.avi");
  ASSERT_GE(recorded.size(), 60u);
  long distinct = 0;
  EXPECT_TRUE(AreDeliveredInOrder(recorded, camera_->Delivered(), distinct));
  EXPECT_GE(distinct, 55) << "the recording should hold the camera's frames, not repeats";
}

}  // namespace
