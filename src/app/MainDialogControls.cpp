// The main window's control handlers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/MainWindowControls.h"
#include "area/AreaMask.h"
#include "area/PictureViewerDialog.h"
#include "capture/VideoCapture.h"
#include "platform/ui/Desktop.h"
#include "platform/files/File.h"
#include "settings/DetectorSettings.h"
#include "settings/DetectorOptionsDialog.h"
#include "settings/DetectorSettingsDialog.h"
#include "settings/FileNameChoice.h"

using namespace main_window;

// RUN and HALT exclude each other: each handler disables its own button and enables the other.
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
  PlaceBesideVideoWindow();
  CreateAreaMask();
}

void CMainDialog::OnVideoDisplay() { videoCapture.ShowDisplayDialog(); }

void CMainDialog::OnVideoCompression() { videoCapture.ShowCompressionDialog(); }

void CMainDialog::OnShowVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_SHOWNORMAL);
  // Set at once instead of waiting for FollowVideoWindow, which would see the change only at the
  // next tick.
  Control(kShowVideoWindow).EnableWindow(FALSE);
  Control(kHideVideoWindow).EnableWindow(TRUE);
}

void CMainDialog::OnHideVideoWindow() {
  videoCapture.GetHostWindow().ShowWindow(SW_HIDE);
  Control(kShowVideoWindow).EnableWindow(TRUE);
  Control(kHideVideoWindow).EnableWindow(FALSE);
}

// The notification comes before the spin button moves, so the new rate is position plus step,
// clamped: 20 with step 1 gives 21, while 1 with step -1 gives 0 and is held at 1. The result 0
// lets the button make its move.
void CMainDialog::OnFrameRateChange(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(header);
  const int position = std::clamp(change->iPos + change->iDelta, 1, int{CaptureOptions::frameRateMax});
  captureOptions.frameRate = static_cast<std::int16_t>(position);
  frameRateText_ = FormatString("%d", captureOptions.frameRate);
  UpdateData(FALSE);
  videoCapture.SetFrameRate(captureOptions.frameRate);
  *result = 0;
}

namespace {

constexpr const char* kProblemsCaption = "Problems occured !";

// Turns a reason such as "there is no camera picture" into "There is no camera picture." The cast
// is needed because toupper is undefined for negative char values.
std::string Sentence(const char* words) {
  std::string sentence = words;
  if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  return sentence + ".";
}

}  // namespace

// The sound follows AVI WITH AUDIO, which has put it into the sequence parameters already.
void CMainDialog::OnStartAviRecord() {
  const bool named = videoCapture.SetCaptureFile(captureOptions.aviFileName);
  if (!named || !videoCapture.StartSequence(0)) {
    CAPSTATUS status;
    // The status is asked only if the file name was accepted; otherwise StartSequence was not
    // called and the status says nothing about this attempt.
    const char* problem = named && videoCapture.GetSequenceStatus(status) ? SequenceProblem(status.dwReturn) : nullptr;
    if (problem == nullptr) problem = captureOptions.aviFileName[0] == '\0' ? "the file cannot be written" : "there is no camera picture";
    MessageBox(("Can't start AVI recording !\n" + Sentence(problem)).c_str(), kProblemsCaption, MB_ICONEXCLAMATION | MB_OK);
    return;
  }
  // The recording's state and the buttons are set before the message box below, because ticks go
  // on while it is open and WatchRecording relies on them.
  userRecording_ = true;
  userSequence_ = videoCapture.GetSequenceNumber();
  userSoundAsked_ = videoCapture.GetSequenceParameters().fCaptureAudio != FALSE;
  userSoundTold_ = false;
  Control(kStopAviRecord).EnableWindow(TRUE);
  DisableControlsOfARun();
  CAPSTATUS status;
  if (!userSoundAsked_ || !videoCapture.GetSequenceStatus(status) || status.fAudioHardware) return;
  // Set even when the message is skipped: a second recording without a sound input gets no message
  // here, and TellRecordingEnd must not bring it up either.
  userSoundTold_ = true;
  if (noSoundTold_) return;
  noSoundTold_ = true;
  CAPSEQUENCENOTES notes;
  const bool known = videoCapture.GetSequenceNotes(notes) && notes.szSoundProblem[0] != '\0';
  const std::string why = known ? notes.szSoundProblem : "no sound input was found";
  MessageBox(("This recording has no sound, because " + why + ".").c_str(), kProblemsCaption, MB_ICONINFORMATION | MB_OK);
}

void CMainDialog::OnStopAviRecord() {
  videoCapture.StopRecording();
  // userSequence_ stays set, so WatchRecording still waits for the file to be complete and tells
  // what went wrong.
  userRecording_ = false;
  ShowRecordingStopped();
}

void CMainDialog::ShowRecordingStopped() {
  Control(kStartAviRecord).EnableWindow(TRUE);
  Control(kStopAviRecord).EnableWindow(FALSE);
  EnableControlsHeldDuringARun(TRUE);
  // The device buttons are not in the list released above; they come back according to the driver.
  UpdateDeviceDialogButtons();
  UpdateData(FALSE);
}

// A recording of START AVI RECORD that ended by itself (a full disk, the camera gone) leaves
// the window as STOP AVI RECORD does. Once its file is complete, however it ended, what went
// wrong is told: why it ended, and sound that failed. One that a detection's recording
// replaced has ended too.
void CMainDialog::WatchRecording() {
  // Zero means that no recording of the user is left to watch.
  if (userSequence_ == 0) return;
  // With userSequence_ 3 and the capture at 4, another recording has taken over: there is nothing
  // to wait for, and the status now belongs to number 4.
  const bool own = videoCapture.GetSequenceNumber() == userSequence_;
  CAPSTATUS status;
  if (own && (!videoCapture.GetSequenceStatus(status) || status.fCapturingNow)) return;
  // Cleared before any message box opens, or the ticks that arrive meanwhile would tell the same
  // end again.
  userSequence_ = 0;
  // Still set only if STOP AVI RECORD was not clicked; after a click the window has been reset
  // already.
  if (userRecording_) {
    userRecording_ = false;
    // Only for the user's own recording: otherwise this would stop the one that replaced it.
    if (own) videoCapture.StopRecording();
    ShowRecordingStopped();
  }
  if (own) TellRecordingEnd();
}

// May show two messages, one for why the recording stopped and one for its sound. Without both
// status and notes it shows none.
void CMainDialog::TellRecordingEnd() {
  CAPSTATUS status;
  CAPSEQUENCENOTES notes;
  if (!videoCapture.GetSequenceStatus(status) || !videoCapture.GetSequenceNotes(notes)) return;
  const std::string problem = SequenceProblemWords(status.dwReturn, notes);
  if (!problem.empty()) {
    MessageBox(("The AVI recording stopped, because " + problem + ".").c_str(), kProblemsCaption,
               MB_ICONEXCLAMATION | MB_OK);
  }
  const std::string why = SequenceSoundProblem(status, notes);
  if (!userSoundAsked_ || userSoundTold_ || why.empty()) return;
  // With a sound input the message gives lengths: 1500 ms of sound in 4000 ms reads "only 1.5 s of
  // sound in 4.0 s".
  const std::string text = status.fAudioHardware
                               ? FormatString("The AVI recording has only %.1f s of sound in %.1f s, because ",
                                              notes.dwSoundMilliseconds / 1000.0, status.dwCurrentTimeElapsedMS / 1000.0) +
                                     why + "."
                               : "The AVI recording has no sound, because " + why + ".";
  MessageBox(text.c_str(), kProblemsCaption, MB_ICONEXCLAMATION | MB_OK);
}

void CMainDialog::OnSelectAviFile() {
  // The choice is written straight into captureOptions; the label is refreshed only when a name
  // was chosen.
  if (ChooseFileName(captureOptions.aviFileName, FALSE, "AVI", "(*.avi)|*.avi|", this)) ShowAviFileName();
}

void CMainDialog::OnSelectPictureFile() {
  if (ChooseFileName(captureOptions.pictureFileName, FALSE, "BMP", "(*.bmp)|*.bmp|", this)) ShowPictureFileName();
}

// The old picture is replaced only by a whole new one, so a failure keeps it and is told.
void CMainDialog::OnTakePicture() {
  // The returned object is gone once problem is initialised, so problem must point to text that
  // outlives it.
  if (const char* problem = videoCapture.SaveFrame(captureOptions.pictureFileName).problem) {
    MessageBox(("Can't take a picture !\n" + Sentence(problem)).c_str(), kProblemsCaption, MB_ICONEXCLAMATION | MB_OK);
  }
}

void CMainDialog::OnAdjust() {
  if (!settingsDialog_) settingsDialog_ = std::make_unique<CDetectorSettingsDialog>();
  settingsDialog_->DoModal();
}

// Only a picture file that can be opened is shown; the window stays silent, standard error says why.
void CMainDialog::OnViewPicture() {
  CFile picture;
  if (!picture.Open(captureOptions.pictureFileName, CFile::modeRead)) {
    std::fprintf(stderr, "quorvane: VIEW PICTURE: \"%s\" cannot be opened; TAKE A PICTURE makes it\n",
                 captureOptions.pictureFileName);
    return;
  }
  // The file was opened only as a test; the viewer gets the name, not the open file.
  picture.Close();
  CPictureViewerDialog viewer(captureOptions.pictureFileName);
  viewer.DoModal();
}

void CMainDialog::OnAviWithAudio() {
  // Reads the box first, since the click has changed only the control and not the member.
  // FirstTick calls this too, to pass the loaded choice to the capture.
  UpdateData(TRUE);
  captureOptions.aviWithAudio = aviWithAudioCheck_ != 0 ? 1 : 0;
  videoCapture.SetAudioCapture(captureOptions.aviWithAudio != 0);
}

void CMainDialog::OnDetectorOptions() {
  // ADJUST is disabled during a run or a recording, so its state stands for both; this holds even
  // if the command arrives while the menu item is grayed.
  if (!Control(kAdjust).IsWindowEnabled()) return;
  CDetectorOptionsDialog options;
  options.DoModal();
}

void CMainDialog::OnAbout() {
  CAboutDialog about;
  about.DoModal();
}
