// The detection run: START, STOP, the step of every tick and the statistics lines.
#include "detect/DetectionRun.h"

#include "app/MainDialog.h"
#include "area/AreaMask.h"
#include "detect/AlarmActions.h"
#include "capture/VideoCapture.h"
#include "detect/FrameComparison.h"
#include "platform/files/File.h"
#include "platform/files/FileOperations.h"
#include "platform/sound/PlaySound.h"
#include "platform/ui/Desktop.h"
#include "settings/DetectorSettings.h"

DetectionRun detectionRun;

namespace {

constexpr const char* kCannotStart = "Can't start motion detection !";

// The 16-bit counters wrap from 32767 to -32768.
void Increment(std::int16_t& counter) { counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + 1u); }

bool AnyActionChosen() {
  const DetectorSettings& s = detectorSettings;
  return s.recordAvi || s.takePicture || s.playSound || s.executeProgram || s.createProtocol;
}

bool CreateEmptyProtocolFile() {
  CFile protocol;
  if (!protocol.Open(detectorSettings.protocolFileName, CFile::modeCreate | CFile::modeWrite)) return false;
  protocol.Close();
  return true;
}

bool TestIsDue() {
  const DetectorSettings& s = detectorSettings;
  const DetectionRun& run = detectionRun;
  const std::int32_t interval = static_cast<std::int32_t>(s.testIntervalSeconds) * detection::kTicksPerSecond;
  return (s.oftenAsPossible && run.cooldownTicks == 0) ||
         (s.untilFirstDetection && run.detectedCount == 0 && run.tickCount >= interval) ||
         (s.testEvery && run.tickCount >= interval);
}

}  // namespace

void CMainDialog::OnStartDetection() {
  UpdateData(TRUE);
  LoadAreaMask();
  if (CountSelectedCells() == 0) {
    MessageBox("Select an area for testing !", kCannotStart, MB_OK);
    return;
  }
  if (!AnyActionChosen()) {
    MessageBox("Not all needed choices are made !", kCannotStart, MB_OK);
    return;
  }
  detectionRun.tickCount = 0;
  detectionRun.recordingTicks = 0;
  if (detectorSettings.createProtocol && !CreateEmptyProtocolFile()) {
    MessageBox("Can't create protocol file !", kCannotStart, MB_OK);
    return;
  }
  detectionRun.detectedCount = 0;
  detectionRun.testedCount = 0;
  detectionRun.recording = false;
  ResetAlarmActions();
  videoCapture.SaveFrame("START.BMP");
  detectionRun.active = true;
  GetDlgItem(1041)->EnableWindow(TRUE);
  DisableControlsOfARun();
}

void CMainDialog::DetectionTick() {
  DetectionRun& run = detectionRun;
  const DetectorSettings& s = detectorSettings;
  if (!run.active) return;
  ++run.tickCount;
  if (run.recording) {
    ++run.recordingTicks;
    if (run.recordingTicks >= static_cast<std::int32_t>(s.aviLengthSeconds) * detection::kTicksPerSecond - 10) {
      run.recordingTicks = 0;
      videoCapture.StopRecording();
      run.recording = false;
    }
  }
  if (run.cooldownTicks > 0) --run.cooldownTicks;
  if (!TestIsDue()) return;

  Increment(run.testedCount);
  run.tickCount = 0;
  if (run.recording) {
    run.lastDifference = 0.0f;
    return;
  }
  videoCapture.SaveFrame("AKT.BMP");
  run.lastDifference = CompareFrames();
  ShowDetectionStatistics();
  if (s.checkAgainstPrevious && files::Delete("START.BMP")) files::Rename("AKT.BMP", "START.BMP");

  if (!(run.lastDifference > static_cast<float>(s.areaChangePercent))) return;
  if (s.oftenAsPossible) run.cooldownTicks = detection::kCooldownTicks;
  Increment(run.detectedCount);
  ShowDetectionStatistics();
  PerformAlarmActions();
  if (s.playSound) {
    PlaySoundA(s.soundFileName, nullptr, s.playInLoop ? SND_FILENAME | SND_LOOP | SND_ASYNC : SND_FILENAME);
  }
  if (s.untilFirstDetection) {
    // The recording this detection started runs on to its length, which the capture service's
    // time limit ends: the run's own stop must not cut the alarm short.
    run.recording = false;
    OnStopDetection();
  }
}

void CMainDialog::OnStopDetection() {
  if (detectionRun.recording) videoCapture.StopRecording();
  detectionRun.active = false;
  GetDlgItem(1040)->EnableWindow(TRUE);
  GetDlgItem(1041)->EnableWindow(FALSE);
  EnableControls({1010, 1063, 1042, 1008, 1013, 1059, 1014, 1015, 1056, 1005}, TRUE);
  UpdateDeviceDialogButtons();
  PlaySoundA(nullptr, nullptr, 0);
  detectionRun.detectedCount = 0;
  detectionRun.testedCount = 0;
  detectionRun.lastDifference = 0.0f;
  ShowDetectionStatistics();
}

void CMainDialog::ShowDetectionStatistics() {
  differenceText_ = FormatString("DIFFERENCE: %3.2f %%", static_cast<double>(detectionRun.lastDifference));
  detectionsText_ = FormatString("DETECTED: %3d", detectionRun.detectedCount);
  testsText_ = FormatString("TESTED: %3d", detectionRun.testedCount);
  UpdateData(FALSE);
}
