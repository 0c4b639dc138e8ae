// The main window's part of the detection run: START, STOP, the step of every tick and the
// statistics labels. The run itself is the window-free step of detect/.
#include "app/MainDialog.h"
#include "app/MainWindowControls.h"
#include "detect/DetectionRun.h"
#include "detect/RecordingRoom.h"
#include "platform/ui/Desktop.h"
#include "settings/DetectorSettings.h"

using namespace main_window;

void CMainDialog::OnStartDetection() {
  UpdateData(TRUE);
  if (const char* refusal = detection::StartRun(detectionRun, detectorSettings)) {
    MessageBox(refusal, "Can't start motion detection !", MB_OK);
    return;
  }
  Control(kStopDetection).EnableWindow(TRUE);
  DisableControlsOfARun();
  // The run goes on; the user may make room meanwhile.
  detection::ResetRecordingRoomWatch();
  if (const std::optional<std::string> warning = detection::RecordingRoomWarning(detectorSettings)) {
    MessageBox(warning->c_str(), "Problems occured", MB_OK);
  }
}

void CMainDialog::DetectionTick() {
  FollowAlarmRecording(detectorSettings);
  if (detectionRun.active && detectionRun.recording) detection::WatchRecordingRoom(detectorSettings);
  const detection::TickOutcome outcome = detection::TickRun(detectionRun, detectorSettings);
  if (outcome.compared) ShowDetectionStatistics();
  const bool ends = outcome.detected ? detection::SoundAlarm(detectionRun, detectorSettings, outcome.endsRun)
                                     : outcome.endsRun;
  if (ends) OnStopDetection();
}

void CMainDialog::OnStopDetection() {
  detection::StopRun(detectionRun);
  Control(kStartDetection).EnableWindow(TRUE);
  Control(kStopDetection).EnableWindow(FALSE);
  EnableControlsHeldDuringARun(TRUE);
  UpdateDeviceDialogButtons();
  ShowDetectionStatistics();
}

void CMainDialog::ShowDetectionStatistics() {
  detection::Statistics statistics = detection::StatisticsOf(detectionRun);
  differenceText_ = std::move(statistics.difference);
  detectionsText_ = std::move(statistics.detections);
  testsText_ = std::move(statistics.tests);
  UpdateData(FALSE);
}
