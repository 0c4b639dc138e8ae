// START AVI RECORD and STOP AVI RECORD with the virtual camera: a real AVI file and the controls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/VideoCapture.h"
#include "fixtures/AviProbe.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRecordSet[] = {1010, 1040, 1063, 1042, 1002, 1003, 1004, 1005, 1008, 1013, 1059, 1014, 1015, 1056};

class AviRecordTest : public testing_support::VirtualCameraFixture {
 protected:
  void RecordFor(std::chrono::milliseconds length) {
    for (auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;) {
      Tick();
      std::this_thread::sleep_for(100ms);
    }
  }
};

TEST_F(AviRecordTest, RecordsTheLiveVideoUntilStopAviRecord) {
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  static_cast<void>(videoCapture.SetAudioCapture(false));
  CopyName(captureOptions.aviFileName, "LIVE.AVI");
  mainWindow_->SendCommand(1010);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_TRUE(videoCapture.IsRecording());
  EXPECT_TRUE(Enabled(1011));
  for (int control : kRecordSet) EXPECT_FALSE(Enabled(control)) << control;

  RecordFor(1500ms);
  mainWindow_->SendCommand(1011);
  EXPECT_FALSE(videoCapture.IsRecording());
  EXPECT_FALSE(Enabled(1011));
  EXPECT_TRUE(Enabled(1010));
  EXPECT_TRUE(Enabled(1040));

  const AviFile file = ProbeAvi("LIVE.AVI");
  ASSERT_TRUE(file.readable);
  EXPECT_TRUE(file.indexed);
  const AviStream* video = file.Stream("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_GT(file.duration, 1.0);
  EXPECT_EQ(file.Stream("audio"), nullptr);
}

TEST_F(AviRecordTest, ARecordingThatCannotStartIsReportedAndChangesNothing) {
  OpenMainWindow();
  ASSERT_TRUE(Tick());
  CopyName(captureOptions.aviFileName, "no/such/folder/LIVE.AVI");
  mainWindow_->SendCommand(1010);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Can't start AVI recording !\nThe file cannot be written.");
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured !");
  EXPECT_FALSE(videoCapture.IsRecording());
  EXPECT_FALSE(Enabled(1011));
  for (int control : kRecordSet) EXPECT_TRUE(Enabled(control) || control == 1004) << control;
}

}  // namespace
