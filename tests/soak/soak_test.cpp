// A long detection run: memory stays flat, no file handle leaks, the counters wrap.
// QUORVANE_SOAK_TICKS sets the length (20,000 by default; 200,000 is the full run).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "fixtures/WaitFor.h"
#include "fixtures/WavFixture.h"
#include "platform/sound/PlaySound.h"
#include "settings/DetectorSettings.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

int SoakTicks() {
  const char* setting = std::getenv("QUORVANE_SOAK_TICKS");
  const int ticks = setting ? std::atoi(setting) : 0;
  return ticks > 0 ? ticks : 20000;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizer's quarantine grows by design; it finds leaks itself
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

class SoakTest : public AppFixture {
 protected:
  void SetUp() override {
    WriteFileBytes("BEEP.WAV", WavFile(Tone(880, 0.01)));
    setenv("QUORVANE_AUDIO_SINK", "fakesink sync=true", 1);
    devices.Install(0).size = {32, 24};  // small frames: the run's logic, not the disk, is under test
    OpenMainWindow();
    ASSERT_TRUE(Tick());
    CreateAreaMaskOfSize(32, 24);
    for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;
    SaveAreaMask();
    detectorSettings.oftenAsPossible = 1;
    detectorSettings.testEvery = 0;
    detectorSettings.playSound = 1;
    detectorSettings.areaChangePercent = 50;
    CopyName(detectorSettings.soundFileName, "BEEP.WAV");
  }

  // One cycle of 1,000 ticks: START, a detection every 100 ticks, the sound looping or waiting by
  // turns, every third cycle a recording that the countdown ends, then STOP.
  void Cycle(int number) {
    detectorSettings.playInLoop = number % 2;
    mainWindow_->SendCommand(1040);
    ASSERT_TRUE(detectionRun.active);
    for (int tick = 0; tick < 1000; ++tick) {
      if (tick % 100 == 50) devices.Driver(0).pixelValue ^= 0xFF;  // the whole picture changes
      if (number % 3 == 0 && tick == 500) {
        detectionRun.recording = true;
        detectionRun.recordingTicks = 0;
        videoCapture.SetRecording(true);
      }
      Tick();
      // A waited sound holds the run in real time, while these ticks come as fast as they can.
      if (detectionRun.heldBySound) {
        ASSERT_TRUE(WaitFor([] { return !SoundIsPlaying(); })) << "cycle " << number;
      }
    }
    EXPECT_GE(detectionRun.detectedCount, 5) << "cycle " << number;
    mainWindow_->SendCommand(1041);
    ASSERT_FALSE(detectionRun.active);
  }
};

TEST_F(SoakTest, LongRunStaysFlatAndLeaksNoHandles) {
  const int cycles = SoakTicks() / 1000;
  ASSERT_GE(cycles, 2);
  Cycle(0);
  devices.ClearMessages();
  const long memoryAfterWarmUp = ResidentKilobytes();
  const std::size_t descriptorsAfterWarmUp = OpenDescriptors();
  int stops = 0;
  for (int number = 1; number < cycles; ++number) {
    devices.ClearMessages();  // the fake's own record must not count as the program's memory
    Cycle(number);
    if (!devices.MessagesOf(WM_CAP_STOP).empty()) ++stops;
  }
  std::printf("soak: %d ticks, resident memory %ld kB after the first 1,000 ticks, %ld kB at the end; "
              "%zu open descriptors after the first 1,000 ticks, %zu at the end\n",
              cycles * 1000, memoryAfterWarmUp, ResidentKilobytes(), descriptorsAfterWarmUp, OpenDescriptors());
  EXPECT_EQ(OpenDescriptors(), descriptorsAfterWarmUp);
  if (kMemoryIsMeasurable) {
    EXPECT_LT(ResidentKilobytes() - memoryAfterWarmUp, 1024);
  }
  EXPECT_EQ(stops, (cycles - 1) / 3) << "every recording ends";
}

TEST_F(SoakTest, CountersWrapInOneLongRun) {
  detectorSettings.playSound = 0;
  detectorSettings.createProtocol = 1;  // an action, but no sound to wait for
  mainWindow_->SendCommand(1040);
  Ticks(32768 + 5);
  EXPECT_EQ(detectionRun.testedCount, -32768 + 5);
  EXPECT_EQ(Text(1065), "TESTED: -32763");
  EXPECT_EQ(detectionRun.detectedCount, 0);
}

}  // namespace
