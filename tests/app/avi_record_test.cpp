// START AVI RECORD and STOP AVI RECORD with the virtual camera: a real AVI file and the controls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/VideoCapture.h"
#include "fixtures/AviProbe.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/WaitFor.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRecordSet[] = {1010, 1040, 1063, 1042, 1002, 1003, 1004, 1005, 1008, 1013, 1059, 1014, 1015, 1056};

class AviRecordTest : public testing_support::VirtualCameraFixture {
 protected:
  ~AviRecordTest() override { unsetenv("QUORVANE_AUDIO_SOURCE"); }

  void RecordFor(std::chrono::milliseconds length) {
    for (auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;) {
      Tick();
      std::this_thread::sleep_for(100ms);
    }
  }

  // Ticks in real time until `done`, for up to twenty seconds.
  template <typename Condition>
  bool TickUntil(Condition done) {
    return WaitFor(
        [&] {
          Tick();
          return done();
        },
        20s, 100ms);
  }

  // START AVI RECORD, with the window opened first when it is not yet.
  void StartRecording(const std::string& fileName, bool withAudio) {
    if (!mainWindow_) {
      OpenMainWindow();
      ASSERT_TRUE(Tick());
    }
    CopyName(captureOptions.aviFileName, fileName.c_str());
    static_cast<void>(videoCapture.SetAudioCapture(withAudio));  // what AVI WITH AUDIO does
    mainWindow_->SendCommand(1010);
  }

  void ExpectStateAfterStopAviRecord() {
    EXPECT_FALSE(videoCapture.IsRecording());
    EXPECT_FALSE(Enabled(1011));
    for (int control : kRecordSet) EXPECT_TRUE(Enabled(control) || control == 1004) << control;
  }
};

// Plays to its end, and its header's duration is that of the frames it holds.
void ExpectWholeFile(const std::string& fileName) {
  const AviDecoding decoding = DecodeAvi(fileName);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  EXPECT_GT(decoding.videoFrames, 0);
  EXPECT_NEAR(ProbeAvi(fileName).duration, static_cast<double>(decoding.videoFrames) / 30, 0.1);
}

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

TEST_F(AviRecordTest, ARecordingThatCannotStartForAFullDiskSaysSo) {
  SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "needs a tmpfs: a file size limit is no full disk";
  std::ofstream(disk.File("filler"), std::ios::binary) << std::string(256 * 1024, 'x');
  StartRecording(disk.File("LIVE.AVI"), false);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Can't start AVI recording !\nThe disk is full.");
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured !");
  ExpectStateAfterStopAviRecord();
}

// START AVI RECORD with AVI WITH AUDIO and no sound input: video only, said once a program run.
TEST_F(AviRecordTest, WithoutASoundInputTheRecordingHasVideoOnlyAndSaysSoOnce) {
  setenv("QUORVANE_AUDIO_SOURCE", "no-such-sound-source", 1);
  StartRecording("QUIET.AVI", true);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "This recording has no sound, because no sound input was found.");
  EXPECT_TRUE(videoCapture.IsRecording());
  EXPECT_TRUE(Enabled(1011));
  RecordFor(1s);
  mainWindow_->SendCommand(1011);
  mainWindow_->SendCommand(1010);
  EXPECT_EQ(desktop.messages.size(), 1u) << "said once";
  RecordFor(1s);
  mainWindow_->SendCommand(1011);
  const AviFile file = ProbeAvi("QUIET.AVI");
  EXPECT_TRUE(file.readable);
  EXPECT_NE(file.Stream("video"), nullptr);
  EXPECT_EQ(file.Stream("audio"), nullptr);
  ExpectWholeFile("QUIET.AVI");
}

TEST_F(AviRecordTest, FullDiskEndsTheRecordingAndSaysWhy) {
  SmallDisk disk(8u << 20);
  ASSERT_TRUE(disk.Ready()) << "neither a tmpfs nor a file size limit";
  const std::string fileName = disk.File("LIVE.AVI");
  StartRecording(fileName, false);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  ASSERT_TRUE(TickUntil([this] { return !Enabled(1011); })) << "the recording never ended";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, disk.Mounted() ? "The AVI recording stopped, because the disk is full."
                                                     : "The AVI recording stopped, because the file cannot grow any more.");
  EXPECT_EQ(desktop.messages[0].caption, "Problems occured !");
  ExpectStateAfterStopAviRecord();
  EXPECT_TRUE(Enabled(1010));
  ExpectWholeFile(fileName);
  EXPECT_GT(ProbeAvi(fileName).duration, 0.5);
}

// A sound input that fails after some buffers, not live and live: the video goes on to the end.
TEST_F(AviRecordTest, FailingSoundInputCostsOnlyTheSound) {
  for (const char* source :
       {"audiotestsrc ! identity error-after=10", "audiotestsrc is-live=true ! identity error-after=20"}) {
    SCOPED_TRACE(source);
    setenv("QUORVANE_AUDIO_SOURCE", source, 1);
    StartRecording("SOUND.AVI", true);
    ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
    RecordFor(2500ms);
    EXPECT_TRUE(videoCapture.IsRecording()) << "the recording goes on";
    EXPECT_TRUE(Enabled(1011));
    mainWindow_->SendCommand(1011);
    EXPECT_TRUE(desktop.messages.empty());
    const AviFile file = ProbeAvi("SOUND.AVI");
    ASSERT_NE(file.Stream("video"), nullptr);
    ASSERT_NE(file.Stream("audio"), nullptr);
    EXPECT_GT(file.Stream("video")->duration, 2.0) << "the video to the end";
    EXPECT_LT(file.Stream("audio")->duration, 1.0);
    ExpectWholeFile("SOUND.AVI");
  }
}

}  // namespace
