// The main window's control handlers.
#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "capture/VideoCapture.h"
#include "settings/DetectorSettings.h"

void CMainDialog::OnVideoRun() {
  videoCapture.PreviewOn();
  GetDlgItem(1000)->EnableWindow(FALSE);
  GetDlgItem(1001)->EnableWindow(TRUE);
}

void CMainDialog::OnVideoHalt() {
  videoCapture.PreviewOff();
  GetDlgItem(1001)->EnableWindow(FALSE);
  GetDlgItem(1000)->EnableWindow(TRUE);
}

void CMainDialog::OnShowVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_SHOWNORMAL);
  GetDlgItem(1006)->EnableWindow(FALSE);
  GetDlgItem(1007)->EnableWindow(TRUE);
}

void CMainDialog::OnHideVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_HIDE);
  GetDlgItem(1006)->EnableWindow(TRUE);
  GetDlgItem(1007)->EnableWindow(FALSE);
}

void CMainDialog::OnStopAviRecord() {
  videoCapture.StopRecording();
  GetDlgItem(1010)->EnableWindow(TRUE);
  GetDlgItem(1011)->EnableWindow(FALSE);
  EnableControls({1040, 1063, 1042, 1008, 1013, 1059, 1014, 1015, 1056, 1005}, TRUE);
  UpdateDeviceDialogButtons();
  UpdateData(FALSE);
}

void CMainDialog::OnAviWithAudio() {
  UpdateData(TRUE);
  captureOptions.aviWithAudio = aviWithAudioCheck_ != 0 ? 1 : 0;
  videoCapture.SetAudioCapture(captureOptions.aviWithAudio != 0);
}

void CMainDialog::OnAbout() {
  CAboutDialog about;
  about.DoModal();
}
