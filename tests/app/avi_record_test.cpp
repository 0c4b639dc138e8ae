// START AVI RECORD and STOP AVI RECORD with the virtual camera: a real AVI file and the controls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capture/VideoCapture.h"
#include "fixtures/AviProbe.h"
#include "fixtures/SavedVariable.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/WaitFor.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRecordSet[] = {1010, 1040, 1063, 1042, 1002, 1003, 1004, 1005, 1008, 1013, 1059, 1014, 1015, 1056};

class AviRecordTest : public testing_support::VirtualCameraFixture {
 protected:
  SavedVariable soundSource_{"QUORVANE_AUDIO_SOURCE"};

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

// START AVI RECORD with AVI WITH AUDIO and no sound input: video only, said once a program run,
// in GStreamer's words about the input that was named.
TEST_F(AviRecordTest, WithoutASoundInputTheRecordingHasVideoOnlyAndSaysSoOnce) {
  setenv("QUORVANE_AUDIO_SOURCE", "no-such-sound-source", 1);
  StartRecording("QUIET.AVI", true);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "This recording has no sound, because the sound input \"no-such-sound-source\" cannot be made "
            "(no element \"no-such-sound-source\").");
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

// A sound input that fails or runs out after some buffers, not live and live: the video goes
// on to the end, and once the file is complete one message gives the sound's true length
// and why, in GStreamer's words.
TEST_F(AviRecordTest, FailingSoundInputCostsOnlyTheSoundAndIsToldOnce) {
  struct Case {
    const char* source;
    const char* why;
  };
  for (const Case& c : {Case{"audiotestsrc ! identity error-after=10",
                             R"(the sound input failed \(identity0: Failed after iterations as requested\.\))"},
                        Case{"audiotestsrc is-live=true ! identity error-after=20",
                             R"(the sound input failed \(identity\d+: Failed after iterations as requested\.\))"},
                        Case{"audiotestsrc is-live=true num-buffers=5", "the sound input ended"}}) {
    SCOPED_TRACE(c.source);
    desktop.messages.clear();
    setenv("QUORVANE_AUDIO_SOURCE", c.source, 1);
    StartRecording("SOUND.AVI", true);
    ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
    RecordFor(2500ms);
    EXPECT_TRUE(videoCapture.IsRecording()) << "the recording goes on";
    EXPECT_TRUE(Enabled(1011));
    mainWindow_->SendCommand(1011);
    ASSERT_TRUE(TickUntil([this] { return !desktop.messages.empty(); })) << "never told";
    RecordFor(300ms);
    ASSERT_EQ(desktop.messages.size(), 1u) << "told once";
    const AviFile file = ProbeAvi("SOUND.AVI");
    ASSERT_NE(file.Stream("video"), nullptr);
    ASSERT_NE(file.Stream("audio"), nullptr);
    EXPECT_GT(file.Stream("video")->duration, 2.0) << "the video to the end";
    EXPECT_LT(file.Stream("audio")->duration, 1.0);
    std::smatch told;
    const std::string& text = desktop.messages[0].text;
    ASSERT_TRUE(std::regex_match(text, told, std::regex(R"(The AVI recording has only (\d+\.\d) s of sound in (\d+\.\d) s, because )" +
                                                        std::string(c.why) + R"(\.)")))
        << text;
    EXPECT_NEAR(std::stod(told[1]), file.Stream("audio")->duration, 0.051);
    EXPECT_NEAR(std::stod(told[2]), file.duration, 0.051);
    ExpectWholeFile("SOUND.AVI");
  }
}

// A sound input that is made and opened but cannot start: said at START AVI RECORD, the file
// has no empty sound stream, and STOP AVI RECORD waits for no sound to drain.
TEST_F(AviRecordTest, SoundInputThatCannotStartIsToldAndLeavesNoSoundStream) {
  setenv("QUORVANE_AUDIO_SOURCE", "filesrc location=/no/such/sound.wav ! wavparse", 1);
  StartRecording("MUTE.AVI", true);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_TRUE(std::regex_match(desktop.messages[0].text,
                               std::regex(R"(This recording has no sound, because the sound input did not start \(filesrc\d*: .+\)\.)")))
      << desktop.messages[0].text;
  RecordFor(1s);
  mainWindow_->SendCommand(1011);
  const auto stopped = std::chrono::steady_clock::now();
  CAPSTATUS status;
  ASSERT_TRUE(TickUntil([&] { return videoCapture.GetSequenceStatus(status) && !status.fCapturingNow; }));
  // The drain of a sound input that runs takes up to 2 s; the pictures alone a few ticks.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1500ms);
  EXPECT_EQ(desktop.messages.size(), 1u) << "told once";
  const AviFile file = ProbeAvi("MUTE.AVI");
  EXPECT_TRUE(file.readable);
  EXPECT_EQ(file.streams.size(), 1u);
  EXPECT_EQ(file.Stream("audio"), nullptr);
  ExpectWholeFile("MUTE.AVI");
}

}  // namespace
