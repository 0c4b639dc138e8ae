// The main window's control handlers.
#include <algorithm>

#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/MainWindowControls.h"
#include "area/AreaMask.h"
#include "area/PictureViewerDialog.h"
#include "capture/VideoCapture.h"
#include "platform/ui/Desktop.h"
#include "platform/files/File.h"
#include "settings/DetectorSettings.h"
#include "settings/DetectorSettingsDialog.h"
#include "settings/FileNameChoice.h"

using namespace main_window;

void CMainDialog::OnVideoRun() {
  videoCapture.PreviewOn();
  Control(kVideoRun).EnableWindow(FALSE);
  Control(kVideoHalt).EnableWindow(TRUE);
}

void CMainDialog::OnVideoHalt() {
  videoCapture.PreviewOff();
  Control(kVideoHalt).EnableWindow(FALSE);
  Control(kVideoRun).EnableWindow(TRUE);
}

void CMainDialog::OnVideoSource() { videoCapture.ShowSourceDialog(); }

// The dialog may change the video size, and the painted areas are lost in any case.
void CMainDialog::OnVideoFormat() {
  videoCapture.ShowFormatDialog();
  CreateAreaMask();
}

void CMainDialog::OnVideoDisplay() { videoCapture.ShowDisplayDialog(); }

void CMainDialog::OnVideoCompression() { videoCapture.ShowCompressionDialog(); }

void CMainDialog::OnShowVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_SHOWNORMAL);
  Control(kShowVideoWindow).EnableWindow(FALSE);
  Control(kHideVideoWindow).EnableWindow(TRUE);
}

void CMainDialog::OnHideVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_HIDE);
  Control(kShowVideoWindow).EnableWindow(TRUE);
  Control(kHideVideoWindow).EnableWindow(FALSE);
}

void CMainDialog::OnFrameRateChange(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(header);
  const int position = std::clamp(change->iPos + change->iDelta, 1, int{CaptureOptions::frameRateMax});
  captureOptions.frameRate = static_cast<std::int16_t>(position);
  frameRateText_ = FormatString("%d", captureOptions.frameRate);
  UpdateData(FALSE);
  videoCapture.SetFrameRate(captureOptions.frameRate);
  *result = 0;
}

// The sound follows AVI WITH AUDIO, which has put it into the sequence parameters already.
void CMainDialog::OnStartAviRecord() {
  if (!videoCapture.SetCaptureFile(captureOptions.aviFileName) || !videoCapture.StartSequence(0)) {
    MessageBox("Can't start AVI recording !", "Problems occured !", MB_ICONEXCLAMATION | MB_OK);
    return;
  }
  Control(kStopAviRecord).EnableWindow(TRUE);
  DisableControlsOfARun();
}

void CMainDialog::OnStopAviRecord() {
  videoCapture.StopRecording();
  Control(kStartAviRecord).EnableWindow(TRUE);
  Control(kStopAviRecord).EnableWindow(FALSE);
  EnableControls(kHeldDuringARun, TRUE);
  UpdateDeviceDialogButtons();
  UpdateData(FALSE);
}

void CMainDialog::OnSelectAviFile() {
  if (ChooseFileName(captureOptions.aviFileName, FALSE, "AVI", "(*.avi)|*.avi|", this)) ShowAviFileName();
}

void CMainDialog::OnSelectPictureFile() {
  if (ChooseFileName(captureOptions.pictureFileName, FALSE, "BMP", "(*.bmp)|*.bmp|", this)) ShowPictureFileName();
}

void CMainDialog::OnTakePicture() { videoCapture.SaveFrame(captureOptions.pictureFileName); }

void CMainDialog::OnAdjust() {
  if (!settingsDialog_) settingsDialog_ = std::make_unique<CDetectorSettingsDialog>();
  settingsDialog_->DoModal();
}

// Only a picture file that can be opened is shown.
void CMainDialog::OnViewPicture() {
  CFile picture;
  if (!picture.Open(captureOptions.pictureFileName, CFile::modeRead)) return;
  picture.Close();
  CPictureViewerDialog viewer;
  viewer.DoModal();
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
