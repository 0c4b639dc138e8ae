// The alarm actions of a detection against the real capture service with the virtual camera:
// pictures, recordings checked by ffprobe, programs and protocol lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "capture/VideoCapture.h"
#include "detect/AlarmActions.h"
#include "detect/DetectionRun.h"
#include "fixtures/AviProbe.h"
#include "fixtures/FileBytes.h"
#include "fixtures/SavedVariable.h"
#include "fixtures/SmallDisk.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kFrameFileSize = 54 + 320 * 240 * 3;

std::string ReadText(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream text(ReadText(name));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void MakeScript(const std::string& name, const std::string& body) {
  std::ofstream(name) << "#!/bin/sh\n" << body;
  fs::permissions(name, fs::perms::owner_all);
}

// Fresh globals, the real capture service with the virtual camera as driver 0, and a run
// that has just started; no action is chosen.
class AlarmActionsTest : public testing::Test {
 protected:
  AlarmActionsTest() {
    setenv("QUORVANE_VIRTUAL_CAMERA", "scene", 1);
    setenv("QUORVANE_AUDIO_SOURCE", "audiotestsrc is-live=true", 1);
    testing_support::ResetProgramState();
    started_ = videoCapture.StartUp();
    ResetAlarmActions();
    detectionRun.active = true;
  }
  ~AlarmActionsTest() override {
    testing_support::ResetProgramState();
    ResetAlarmActions();
    unsetenv("QUORVANE_VIRTUAL_CAMERA");
  }
  void SetUp() override { ASSERT_TRUE(started_) << "no virtual camera"; }

  // A detection as step 12 of the tick counts it, then its actions.
  AlarmReport Detect(float difference = 75.0f) {
    ++detectionRun.testedCount;
    ++detectionRun.detectedCount;
    detectionRun.lastDifference = difference;
    return detection::RaiseAlarms(detectionRun, detectorSettings);
  }

  // Each detection records a numbered AVI file of its own, `seconds` long.
  void RecordEachDetection(int seconds) {
    settings.recordAvi = 1;
    settings.onlyOneAvi = 0;
    settings.newAviEachDetection = 1;
    settings.aviLengthSeconds = static_cast<std::int16_t>(seconds);
  }

  // The run's countdown ends the recording.
  void EndRecording() {
    videoCapture.StopRecording();
    detectionRun.recording = false;
  }

  bool Capturing() {
    CAPSTATUS status;
    return capGetStatus(videoCapture.GetCaptureWindow(), &status, sizeof status) && status.fCapturingNow;
  }

  bool WaitUntilCaptureEnds() {
    return WaitFor([this] { return !Capturing(); }, 20s);
  }

  SavedVariable soundSource_{"QUORVANE_AUDIO_SOURCE"};
  TemporaryWorkingDirectory directory;
  bool started_ = false;
  DetectorSettings& settings = detectorSettings;
};

TEST(NumberedFileNameTest, PutsTheNumberBeforeTheExtensionOfTheName) {
  struct Case {
    const char* name;
    unsigned number;
    const char* numbered;
  };
  for (const Case& c :
       {Case{"MOVE_.BMP", 1, "MOVE_1.BMP"}, Case{"MOVE_.BMP", 12, "MOVE_12.BMP"}, Case{"MOVE_.AVI", 3, "MOVE_3.AVI"},
        Case{"ALARM", 2, "ALARM2"}, Case{"clip.tar.avi", 4, "clip.tar4.avi"},
        Case{"/home/me/cam.d/MOVE", 5, "/home/me/cam.d/MOVE5"},
        Case{"/home/me/cam.d/shot.bmp", 6, "/home/me/cam.d/shot6.bmp"}, Case{".alarm", 7, ".alarm7"},
        Case{"", 8, "8"}}) {
    EXPECT_EQ(NumberedFileName(c.name, c.number), c.numbered) << c.name;
  }
}

TEST_F(AlarmActionsTest, EveryDetectionANewPictureSkipsExistingFiles) {
  settings.takePicture = 1;  // "EVERY DETECTION A NEW PICTURE" is the default
  WriteFileBytes("MOVE_1.BMP", Bytes{'o', 'l', 'd'});
  WriteFileBytes("MOVE_3.BMP", Bytes{'o', 'l', 'd'});

  std::vector<std::string> names;
  for (int detection = 0; detection < 3; ++detection) {
    const AlarmReport report = Detect();
    EXPECT_EQ(report.picture.outcome, AlarmOutcome::kDone);
    names.push_back(report.picture.fileName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MOVE_2.BMP", "MOVE_4.BMP", "MOVE_5.BMP"}));
  for (const std::string& name : names) EXPECT_EQ(ReadFileBytes(name).size(), kFrameFileSize) << name;
  EXPECT_EQ(ReadFileBytes("MOVE_1.BMP"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFileBytes("MOVE_3.BMP"), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists("MOVE_.BMP"));

  // The next run counts from 1 again, past every picture there is.
  ResetAlarmActions();
  EXPECT_EQ(Detect().picture.fileName, "MOVE_6.BMP");
}

// A numbered name is new: a link at it, even one to nothing, is skipped and never followed.
TEST_F(AlarmActionsTest, NumberedNamesSkipLinksAndNeverWriteThroughThem) {
  settings.takePicture = 1;
  RecordEachDetection(5);
  videoCapture.SetAudioCapture(false);
  fs::create_directory("elsewhere");
  fs::create_symlink("elsewhere/picture", "MOVE_1.BMP");
  fs::create_symlink("elsewhere/recording", "MOVE_1.AVI");
  fs::create_directory("MOVE_2.AVI");

  const AlarmReport report = Detect();
  EXPECT_EQ(report.picture.outcome, AlarmOutcome::kDone);
  EXPECT_EQ(report.picture.fileName, "MOVE_2.BMP");
  ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
  EXPECT_EQ(report.recording.fileName, "MOVE_3.AVI");
  EXPECT_TRUE(WaitFor([] {
    std::error_code missing;
    return fs::file_size("MOVE_3.AVI", missing) > 2 * kFrameFileSize;
  })) << "no frames recorded";
  EndRecording();
  ASSERT_TRUE(WaitUntilCaptureEnds());

  EXPECT_EQ(ReadFileBytes("MOVE_2.BMP").size(), kFrameFileSize);
  EXPECT_TRUE(ProbeAvi("MOVE_3.AVI").readable);
  EXPECT_TRUE(fs::is_empty("elsewhere")) << "written through a link";
  EXPECT_TRUE(fs::is_symlink("MOVE_1.BMP"));
  EXPECT_TRUE(fs::is_symlink("MOVE_1.AVI"));
  EXPECT_TRUE(fs::is_directory("MOVE_2.AVI"));
}

// A recording that cannot start gives its number back: no empty file is left under it.
TEST_F(AlarmActionsTest, NumberedRecordingThatCannotStartLeavesNoFile) {
  settings.recordAvi = 1;
  settings.onlyOneAvi = 0;
  settings.newAviEachDetection = 1;
  videoCapture.Shutdown();  // no capture window, no recording

  const AlarmReport report = Detect();
  EXPECT_EQ(report.recording.outcome, AlarmOutcome::kFailed);
  EXPECT_EQ(report.recording.fileName, "MOVE_1.AVI");
  EXPECT_FALSE(fs::exists("MOVE_1.AVI"));
}

TEST_F(AlarmActionsTest, OnlyOnePictureAviAndProgramActAtTheRunsFirstDetection) {
  settings.takePicture = 1;
  settings.onlyOnePicture = 1;
  settings.newPictureEachDetection = 0;
  settings.recordAvi = 1;  // "ONLY ONE AVI" is the default
  settings.aviLengthSeconds = 10;
  settings.executeProgram = 1;  // "EXECUTE ONCE" is the default
  MakeScript("alarm.sh", "echo ran >> runs\n");
  std::snprintf(settings.programFileName, sizeof settings.programFileName, "./alarm.sh");

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const AlarmReport first = Detect();
    EXPECT_EQ(first.picture.outcome, AlarmOutcome::kDone);
    EXPECT_EQ(first.picture.fileName, "MOVE_.BMP");
    EXPECT_EQ(first.recording.outcome, AlarmOutcome::kDone);
    EXPECT_EQ(first.recording.fileName, "MOVE_.AVI");
    EXPECT_TRUE(detectionRun.recording);
    EXPECT_EQ(detectionRun.recordingTicks, 0);
    EXPECT_TRUE(videoCapture.IsRecording());
    EXPECT_EQ(first.program.outcome, AlarmOutcome::kDone);
    EXPECT_TRUE(WaitFor([run] { return Lines("runs").size() == static_cast<std::size_t>(run); }));
    std::this_thread::sleep_for(400ms);
    EndRecording();
    ASSERT_TRUE(WaitUntilCaptureEnds());
    EXPECT_TRUE(ProbeAvi("MOVE_.AVI").indexed);
    fs::remove("MOVE_.BMP");

    for (int later = 0; later < 2; ++later) {
      const AlarmReport report = Detect();
      EXPECT_EQ(report.picture.outcome, AlarmOutcome::kNotDue);
      EXPECT_EQ(report.recording.outcome, AlarmOutcome::kNotDue);
      EXPECT_EQ(report.program.outcome, AlarmOutcome::kNotDue);
    }
    EXPECT_FALSE(detectionRun.recording);
    EXPECT_FALSE(Capturing());
    EXPECT_FALSE(fs::exists("MOVE_.BMP"));
    // START: the next run's first detection acts again.
    ResetAlarmActions();
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Lines("runs").size(), 2u);
}

// AVI LENGTH: the recording lasts the chosen length, to the frame, and a second protocol line
// tells so once it has ended.
TEST_F(AlarmActionsTest, RecordingOfADetectionHasItsLengthSizeAndSoundAsAsked) {
  RecordEachDetection(3);
  settings.createProtocol = 1;
  WriteFileBytes("MOVE_1.AVI", Bytes{'o', 'l', 'd'});

  for (const bool withAudio : {true, false}) {
    SCOPED_TRACE(withAudio);
    videoCapture.SetAudioCapture(withAudio);  // what AVI WITH AUDIO does
    const AlarmReport report = Detect();
    ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
    ASSERT_TRUE(WaitUntilCaptureEnds());
    FollowAlarmRecording(settings);
    EndRecording();
    const AviFile file = ProbeAvi(report.recording.fileName);
    EXPECT_TRUE(file.readable);
    EXPECT_TRUE(file.indexed);
    EXPECT_NEAR(file.duration, 3.0, 1.0 / 30 + 0.001) << "3 s within one frame";
    ASSERT_NE(file.Stream("video"), nullptr);
    EXPECT_EQ(file.Stream("video")->width, 320);
    EXPECT_EQ(file.Stream("video")->height, 240);
    EXPECT_EQ(file.Stream("audio") != nullptr, withAudio);
    const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("  AVI: " + report.recording.fileName + R"( \(3\.[01] s of 3 s\)$)")))
        << lines.back();
  }
  EXPECT_EQ(Lines("CAM_PROT.TXT").size(), 4u) << "a line at each detection, and one at each recording's end";
  EXPECT_TRUE(fs::exists("MOVE_2.AVI"));
  EXPECT_TRUE(fs::exists("MOVE_3.AVI"));
  EXPECT_EQ(ReadFileBytes("MOVE_1.AVI"), (Bytes{'o', 'l', 'd'}));
}

// With AVI WITH AUDIO and no sound input, a detection still records, with video only.
TEST_F(AlarmActionsTest, RecordingOfADetectionWithoutASoundInputHasVideoOnly) {
  setenv("QUORVANE_AUDIO_SOURCE", "no-such-sound-source", 1);
  settings.recordAvi = 1;
  settings.aviLengthSeconds = 1;
  videoCapture.SetAudioCapture(true);
  const AlarmReport report = Detect();
  ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  EndRecording();
  const AviFile file = ProbeAvi(report.recording.fileName);
  EXPECT_TRUE(file.readable);
  EXPECT_NE(file.Stream("video"), nullptr);
  EXPECT_EQ(file.Stream("audio"), nullptr);
  EXPECT_NEAR(file.duration, 1.0, 1.0 / 30 + 0.001);
}

// A detection's recording whose sound fails, does not start or runs out: the protocol line at
// its end gives the sound's true length and why, in GStreamer's words.
TEST_F(AlarmActionsTest, RecordingOfADetectionWithSoundThatFailsSaysSoInTheProtocol) {
  struct Case {
    const char* source;
    const char* sound;  // the end of the protocol line, after the file's length
  };
  settings.recordAvi = 1;
  settings.newAviEachDetection = 1;
  settings.aviLengthSeconds = 2;
  settings.createProtocol = 1;
  videoCapture.SetAudioCapture(true);
  for (const Case& c : {Case{"audiotestsrc is-live=true num-buffers=5", R"(; sound 0\.[0-2] s: the sound input ended)"},
                        Case{"filesrc location=/no/such/sound.wav ! wavparse",
                             R"(; no sound: the sound input did not start \(filesrc\d*: .+\))"},
                        Case{"audiotestsrc is-live=true ! identity error-after=5",
                             R"(; sound 0\.[0-2] s: the sound input failed \(identity\d+: .+\))"}}) {
    SCOPED_TRACE(c.source);
    setenv("QUORVANE_AUDIO_SOURCE", c.source, 1);
    const AlarmReport report = Detect();
    ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
    ASSERT_TRUE(WaitUntilCaptureEnds());
    FollowAlarmRecording(settings);
    EndRecording();
    const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex("  AVI: " + report.recording.fileName + R"( \(2\.[01] s of 2 s)" +
                                                           c.sound + R"(\)$)")))
        << lines.back();
  }
}

constexpr const char* kPauseFolderVariable = "QUORVANE_PAUSE_TEST_FOLDER";

// The recording process of the pause test: a detection's 4 s recording with sound, followed to
// its end into the protocol, in the folder it is given.
TEST_F(AlarmActionsTest, DISABLED_RecordsADetectionThroughAPause) {
  const char* folder = std::getenv(kPauseFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "only as the recording process of the pause test";
  settings.recordAvi = 1;
  settings.aviLengthSeconds = 4;
  settings.createProtocol = 1;
  std::snprintf(settings.motionAviFileName, sizeof settings.motionAviFileName, "%s/MOVE_.AVI", folder);
  std::snprintf(settings.protocolFileName, sizeof settings.protocolFileName, "%s/CAM_PROT.TXT", folder);
  videoCapture.SetAudioCapture(true);
  ASSERT_EQ(Detect().recording.outcome, AlarmOutcome::kDone);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  FollowAlarmRecording(settings);
  EndRecording();
}

// A SIGSTOP of 5 s a second into a detection's recording, then SIGCONT: the recording goes on
// to its length, the pause left out, and the protocol gives the file's length.
TEST_F(AlarmActionsTest, PausedProcessRecordsTheDetectionToItsLengthAndTheProtocolAgrees) {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=AlarmActionsTest.DISABLED_RecordsADetectionThroughAPause";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  const std::string folder = fs::current_path().string();
  setenv(kPauseFolderVariable, folder.c_str(), 1);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
  unsetenv(kPauseFolderVariable);
  const std::string fileName = folder + "/MOVE_.AVI";
  const bool begun = WaitFor([&] {
    std::error_code ignored;
    return fs::file_size(fileName, ignored) > 30 * 230400 && !ignored;
  });
  ::kill(child, SIGSTOP);
  std::this_thread::sleep_for(5s);  // the pause itself
  ::kill(child, SIGCONT);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(begun) << "the recording process did not record";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording process failed";
  const AviFile file = ProbeAvi(fileName);
  EXPECT_NEAR(file.duration, 4.0, 1.0 / 30 + 0.001) << "4 s within one frame";
  ASSERT_NE(file.Stream("audio"), nullptr);
  EXPECT_NEAR(file.Stream("audio")->duration, file.duration, 0.3);
  const AviDecoding decoding = DecodeAvi(fileName);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  const std::vector<std::string> lines = Lines(folder + "/CAM_PROT.TXT");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(  AVI: .*MOVE_\.AVI \(4\.0 s of 4 s\)$)"))) << lines[1];
}

// A detection's recording on a disk that fills: a playable file, and the protocol says what
// became of it; nothing else is told.
TEST_F(AlarmActionsTest, RecordingOfADetectionOnAFullDiskTellsItInTheProtocol) {
  SmallDisk disk(8u << 20);
  ASSERT_TRUE(disk.Ready()) << "neither a tmpfs nor a file size limit";
  settings.recordAvi = 1;
  settings.aviLengthSeconds = 5;
  settings.createProtocol = 1;
  std::snprintf(settings.motionAviFileName, sizeof settings.motionAviFileName, "%s", disk.File("MOVE_.AVI").c_str());
  videoCapture.SetAudioCapture(false);

  const AlarmReport report = Detect();
  ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
  ASSERT_EQ(Lines("CAM_PROT.TXT").size(), 1u);
  EXPECT_NE(Lines("CAM_PROT.TXT")[0].find("  AVI: " + report.recording.fileName + "  "), std::string::npos);
  ASSERT_TRUE(WaitUntilCaptureEnds());
  FollowAlarmRecording(settings);
  const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
  ASSERT_EQ(lines.size(), 2u);
  const std::string why = disk.Mounted() ? "the disk is full" : "the file cannot grow any more";
  EXPECT_TRUE(std::regex_search(lines[1], std::regex("  AVI: " + report.recording.fileName +
                                                     R"( \([0-4]\.[0-9] s of 5 s: )" + why + R"(\)$)")))
      << lines[1];
  FollowAlarmRecording(settings);
  EXPECT_EQ(Lines("CAM_PROT.TXT").size(), 2u) << "told once";
  EndRecording();
  const AviDecoding decoding = DecodeAvi(report.recording.fileName);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  EXPECT_GT(decoding.videoFrames, 15);
  EXPECT_NEAR(ProbeAvi(report.recording.fileName).duration, static_cast<double>(decoding.videoFrames) / 30, 0.1);
}

// When the run stops at its first detection, the recording that the detection started runs
// on to its length; a new run's recording ends it at once.
TEST_F(AlarmActionsTest, RecordingLeftByTheRunEndsAtItsLengthOrAtTheNextRecording) {
  RecordEachDetection(1);
  videoCapture.SetAudioCapture(false);

  ASSERT_EQ(Detect().recording.outcome, AlarmOutcome::kDone);
  detectionRun.recording = false;  // the run stopped; no countdown ends it
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const AviFile limited = ProbeAvi("MOVE_1.AVI");
  EXPECT_TRUE(limited.indexed);
  EXPECT_NEAR(limited.duration, 1.0, 0.3);

  settings.aviLengthSeconds = 20;
  ASSERT_EQ(Detect().recording.outcome, AlarmOutcome::kDone);
  std::this_thread::sleep_for(500ms);
  ResetAlarmActions();
  detectionRun.recording = false;  // STOP, then START
  ASSERT_EQ(Detect().recording.outcome, AlarmOutcome::kDone);
  std::this_thread::sleep_for(500ms);
  EndRecording();
  ASSERT_TRUE(WaitUntilCaptureEnds());
  const AviFile cut = ProbeAvi("MOVE_2.AVI");
  EXPECT_TRUE(cut.indexed);
  EXPECT_LT(cut.duration, 2.0);
  EXPECT_TRUE(ProbeAvi("MOVE_3.AVI").indexed);
}

// pre_event_seconds 2: each detection's file begins 2 s before it and lasts its length after,
// the protocol says so at the detection and at the end, and the next file follows on.
TEST_F(AlarmActionsTest, RecordingsOfDetectionsBeginTheKeptSecondsBefore) {
  RecordEachDetection(1);
  settings.createProtocol = 1;
  videoCapture.SetAudioCapture(true);
  ASSERT_EQ(videoCapture.KeepSecondsBeforeRecordings(2), 2u);
  std::this_thread::sleep_for(2500ms);  // the seconds to keep must have passed before the detection
  for (const char* name : {"MOVE_1.AVI", "MOVE_2.AVI"}) {
    SCOPED_TRACE(name);
    const AlarmReport report = Detect();
    ASSERT_EQ(report.recording.outcome, AlarmOutcome::kDone);
    EXPECT_EQ(report.recording.fileName, name);
    ASSERT_TRUE(WaitUntilCaptureEnds());
    FollowAlarmRecording(settings);
    EndRecording();
    const AviFile file = ProbeAvi(name);
    EXPECT_TRUE(file.indexed);
    ASSERT_NE(file.Stream("audio"), nullptr);
    EXPECT_NEAR(file.Stream("audio")->duration, file.duration, 0.04);
    const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
    ASSERT_GE(lines.size(), 2u);
    // The second begins where the first ended, or 2 s before when that is later.
    std::smatch lead;
    ASSERT_TRUE(std::regex_search(lines[lines.size() - 2], lead,
                                  std::regex(std::string("  AVI: ") + name + R"( \(from ([0-9.]+) s before\)  PROGRAM)")))
        << lines[lines.size() - 2];
    const double before = std::stod(lead[1]);
    EXPECT_LE(before, 2.0);
    EXPECT_NEAR(file.duration, before + 1.0, 0.1) << "what the protocol says, and 1 s after";
    if (name[5] == '1') {
      EXPECT_EQ(before, 2.0);
      EXPECT_NEAR(file.duration, 3.0, 1.0 / 30 + 0.001);
      EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(  AVI: MOVE_1\.AVI \(3\.[01] s of 3 s\)$)")))
          << lines.back();
    }
  }
  EXPECT_EQ(videoCapture.KeepSecondsBeforeRecordings(0), 0u);
}

TEST_F(AlarmActionsTest, RecordingIntoAMissingFolderLeavesNoFileAndNoFlags) {
  settings.recordAvi = 1;
  settings.createProtocol = 1;
  std::snprintf(settings.motionAviFileName, sizeof settings.motionAviFileName, "missing/MOVE_.AVI");

  const AlarmReport report = Detect();
  EXPECT_EQ(report.recording.outcome, AlarmOutcome::kFailed);
  EXPECT_FALSE(detectionRun.recording);
  EXPECT_FALSE(videoCapture.IsRecording());
  EXPECT_FALSE(Capturing());
  EXPECT_FALSE(fs::exists("missing"));
  ASSERT_EQ(Lines("CAM_PROT.TXT").size(), 1u);
  EXPECT_NE(Lines("CAM_PROT.TXT")[0].find("  AVI: failed  "), std::string::npos);
}

TEST_F(AlarmActionsTest, ProgramWithSpacesAndSemicolonRunsThatVeryFileWithoutAShellAndIsReaped) {
  settings.executeProgram = 1;
  settings.executeOnce = 0;
  settings.executeEachDetection = 1;
  const std::string name = "alarm prog; touch HACKED";
  MakeScript(name, "echo \"$$ $# $PWD\" > ran\n");
  std::snprintf(settings.programFileName, sizeof settings.programFileName, "%s", name.c_str());

  const AlarmReport report = Detect();
  EXPECT_EQ(report.program.outcome, AlarmOutcome::kDone);
  ASSERT_TRUE(WaitFor([] { return ReadText("ran").find('\n') != std::string::npos; }));
  std::istringstream ran(ReadText("ran"));
  int pid = 0;
  int arguments = -1;
  std::string folder;
  ran >> pid >> arguments >> folder;
  EXPECT_EQ(arguments, 0);
  EXPECT_EQ(fs::canonical(folder), fs::canonical(directory.Path()));
  EXPECT_FALSE(fs::exists("HACKED"));
  EXPECT_FALSE(fs::exists("alarm"));
  // A zombie would keep its entry.
  const std::string entry = "/proc/" + std::to_string(pid);
  EXPECT_TRUE(WaitFor([&entry] { return !fs::exists(entry); })) << "not reaped";

  // At each detection, not only the first.
  fs::remove("ran");
  EXPECT_EQ(Detect().program.outcome, AlarmOutcome::kDone);
  EXPECT_TRUE(WaitFor([] { return fs::exists("ran"); }));
}

TEST_F(AlarmActionsTest, NameThatIsNoExecutableFileStartsNothing) {
  settings.executeProgram = 1;
  settings.executeEachDetection = 1;
  WriteFileBytes("plain.txt", Bytes{'e', 'c', 'h', 'o'});
  fs::create_directory("folder");
  for (const char* name : {" ", "", "missing", "plain.txt", "folder"}) {
    std::snprintf(settings.programFileName, sizeof settings.programFileName, "%s", name);
    const AlarmReport report = Detect();
    EXPECT_EQ(report.program.outcome, AlarmOutcome::kFailed) << '"' << name << '"';
  }
}

TEST_F(AlarmActionsTest, ProtocolGetsOneLinePerDetection) {
  settings.createProtocol = 1;
  settings.takePicture = 1;
  settings.areaChangePercent = 60;
  WriteFileBytes("CAM_PROT.TXT", {});  // as START leaves it

  Detect(61.5f);
  settings.takePicture = 0;
  detectionRun.testedCount = 40;
  Detect(99.999f);
  settings.executeProgram = 1;  // the default program, one space, is no program
  settings.executeOnce = 0;
  settings.executeEachDetection = 1;
  Detect(-1.0f);

  const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
  ASSERT_EQ(lines.size(), 3u);
  const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(time + "  DETECTED: 1  TESTED: 1  DIFFERENCE: 61.50 %  "
                                                           "THRESHOLD: 60 %  PICTURE: MOVE_1.BMP  AVI: -  PROGRAM: -")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(time + "  DETECTED: 2  TESTED: 41  DIFFERENCE: 100.00 %  "
                                                           "THRESHOLD: 60 %  PICTURE: -  AVI: -  PROGRAM: -")))
      << lines[1];
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex(time + "  DETECTED: 3  TESTED: 42  DIFFERENCE: -1.00 %  "
                                                   "THRESHOLD: 60 %  PICTURE: -  AVI: -  PROGRAM: not started")))
      << lines[2];

  // A protocol that cannot be written is no failure of the other actions.
  std::snprintf(settings.protocolFileName, sizeof settings.protocolFileName, "missing/CAM_PROT.TXT");
  settings.takePicture = 1;
  const AlarmReport report = Detect();
  EXPECT_FALSE(report.protocolWritten);
  EXPECT_EQ(report.picture.outcome, AlarmOutcome::kDone);
}

// The detection's picture on a disk too full for it: the old one stays whole, no empty numbered
// file is left, the protocol says why, and standard error has one line for the run.
TEST_F(AlarmActionsTest, PictureOfADetectionOnAFullDiskKeepsTheOldOneAndTellsWhy) {
  SmallDisk disk(300 * 1024);
  ASSERT_TRUE(disk.Ready());
  const std::string why = disk.Mounted() ? "the disk is full" : "the file could not be written";
  const std::string old(100 * 1024, 'p');
  WriteFileText(disk.File("MOVE.BMP"), old);
  settings.takePicture = 1;
  settings.createProtocol = 1;
  settings.newPictureEachDetection = 0;
  settings.onlyOnePicture = 1;
  std::snprintf(settings.motionPictureFileName, sizeof settings.motionPictureFileName, "%s", disk.File("MOVE.BMP").c_str());

  testing::internal::CaptureStderr();
  const AlarmReport only = Detect();
  settings.onlyOnePicture = 0;
  settings.newPictureEachDetection = 1;
  std::snprintf(settings.motionPictureFileName, sizeof settings.motionPictureFileName, "%s", disk.File("MOVE_.BMP").c_str());
  const AlarmReport numbered = Detect();
  const std::string told = testing::internal::GetCapturedStderr();

  EXPECT_EQ(only.picture.outcome, AlarmOutcome::kFailed);
  EXPECT_EQ(only.picture.reason, why);
  EXPECT_EQ(numbered.picture.outcome, AlarmOutcome::kFailed);
  EXPECT_EQ(ReadFileText(disk.File("MOVE.BMP")), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.Path()), {}), 1) << "an empty numbered file is left";
  const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_NE(line.find("  PICTURE: failed (" + why + ")  "), std::string::npos) << line;
  EXPECT_EQ(told, "quorvane: the picture \"" + disk.File("MOVE.BMP") + "\" of a detection is not saved: " + why + "\n");
}

// The protocol's and the pictures' folders removed during a run and made again: each kind of
// loss is one line on standard error, and the protocol's first line after the gap says how
// many lines it lost.
TEST_F(AlarmActionsTest, VanishedProtocolAndPictureFoldersAreToldOnceAndTheGapIsCounted) {
  fs::create_directory("protocol");
  fs::create_directory("pictures");
  settings.takePicture = 1;
  settings.createProtocol = 1;
  std::snprintf(settings.protocolFileName, sizeof settings.protocolFileName, "protocol/CAM_PROT.TXT");
  std::snprintf(settings.motionPictureFileName, sizeof settings.motionPictureFileName, "pictures/MOVE_.BMP");
  EXPECT_TRUE(Detect().protocolWritten);

  fs::remove_all("protocol");
  fs::remove_all("pictures");
  testing::internal::CaptureStderr();
  for (int lost = 0; lost < 3; ++lost) {
    const AlarmReport report = Detect();
    EXPECT_FALSE(report.protocolWritten);
    EXPECT_EQ(report.picture.reason, "the folder does not exist");
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told,
            "quorvane: the picture \"pictures/MOVE_2.BMP\" of a detection is not saved: the folder does not exist\n"
            "quorvane: the protocol file \"protocol/CAM_PROT.TXT\" cannot be written: its lines are lost until it can\n");

  fs::create_directory("protocol");
  fs::create_directory("pictures");
  const AlarmReport back = Detect();
  EXPECT_TRUE(back.protocolWritten);
  EXPECT_EQ(back.picture.outcome, AlarmOutcome::kDone);
  const std::vector<std::string> lines = Lines("protocol/CAM_PROT.TXT");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  LOST: 3 protocol lines could not be written)")))
      << lines[0];
  EXPECT_NE(lines[1].find("DETECTED: 5  "), std::string::npos) << lines[1];
  Detect();
  const std::vector<std::string> after = Lines("protocol/CAM_PROT.TXT");
  ASSERT_EQ(after.size(), 3u) << "the gap is told once";
  EXPECT_NE(after[2].find("DETECTED: 6  "), std::string::npos) << after[2];
}

// keep_megabytes: before a numbered picture, the oldest numbered files go until the limit
// holds, each with a protocol line; other files stay, however large.
TEST_F(AlarmActionsTest, StorageLimitDeletesTheOldestNumberedFilesBeforeANewOne) {
  settings.createProtocol = 1;
  settings.takePicture = 1;
  WriteFileBytes("CAM_PROT.TXT", {});
  detectorOptions.keepMegabytes = 1;
  ASSERT_EQ(Detect().picture.fileName, "MOVE_1.BMP");
  // Older pictures of 400 KB each, the oldest first.
  const std::time_t now = std::time(nullptr);
  for (int n = 2; n <= 4; ++n) {
    const std::string name = "MOVE_" + std::to_string(n) + ".BMP";
    WriteFileBytes(name, Bytes(400 * 1024, 1));
    const timespec written{now - 3600 * (10 - n), 0};
    const timespec times[2] = {written, written};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }
  WriteFileBytes("NOTES.BMP", Bytes(2 << 20, 1));

  EXPECT_EQ(Detect().picture.fileName, "MOVE_5.BMP");
  EXPECT_FALSE(fs::exists("MOVE_2.BMP"));
  EXPECT_FALSE(fs::exists("MOVE_3.BMP"));
  for (const char* kept : {"MOVE_1.BMP", "MOVE_4.BMP", "MOVE_5.BMP", "NOTES.BMP"}) EXPECT_TRUE(fs::exists(kept)) << kept;
  const std::vector<std::string> lines = Lines("CAM_PROT.TXT");
  const std::string time = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(time + "  DELETED: MOVE_2.BMP \\(beyond 1 MB\\)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(time + "  DELETED: MOVE_3.BMP \\(beyond 1 MB\\)"))) << lines[2];
  EXPECT_NE(lines[3].find("PICTURE: MOVE_5.BMP"), std::string::npos) << lines[3];
}

}  // namespace
