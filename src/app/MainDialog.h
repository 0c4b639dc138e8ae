#pragma once
// The main window (dialog 102): the system's control panel and its clock.

#include <memory>

#include "platform/ui/Dialog.h"
#include "platform/ui/SpinButton.h"

class CDetectorSettingsDialog;

class CMainDialog : public CDialog {
 public:
  static constexpr UINT IDD = 102;
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTickMilliseconds = 100;
  static constexpr UINT kAboutCommand = 0x0010;
  static constexpr UINT kDetectorOptionsCommand = 0x0020;

  explicit CMainDialog(CWnd* parent = nullptr);
  ~CMainDialog() override;

  void UpdateDeviceDialogButtons();
  void ShowAviFileName();
  void ShowPictureFileName();

  // Control handlers.
  void OnVideoRun();
  void OnVideoHalt();
  void OnVideoSource();
  void OnVideoFormat();
  void OnVideoDisplay();
  void OnVideoCompression();
  void OnShowVideoWindow();
  void OnHideVideoWindow();
  void OnFrameRateChange(NMHDR* header, LRESULT* result);
  void OnStartAviRecord();
  void OnStopAviRecord();
  void OnSelectAviFile();
  void OnSelectPictureFile();
  void OnTakePicture();
  void OnAdjust();
  void OnViewPicture();
  void OnAviWithAudio();
  void OnAbout();
  // The "Detector options" item of the system menu; like ADJUST, only outside a run.
  void OnDetectorOptions();

  // The detection run.
  void OnStartDetection();
  void OnStopDetection();
  void DetectionTick();
  void ShowDetectionStatistics();

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnSysCommand(UINT id, LPARAM parameter) override;
  void OnDestroy() override;
  void OnEndSession(BOOL ending) override;

 private:
  void FirstTick();
  // At start and after every format change.
  void PlaceBesideVideoWindow();
  void FollowVideoWindow();
  template <typename Numbers>
  void EnableControls(const Numbers& numbers, BOOL enable) {
    for (const int number : numbers) Control(number).EnableWindow(enable);
  }
  // The buttons that open dialogs or change the capture, disabled by START and by START AVI
  // RECORD so that neither the settings nor the mask change under them.
  void DisableControlsOfARun();
  // kHeldDuringARun and the system menu's "Detector options", held and released together.
  void EnableControlsHeldDuringARun(BOOL enable);
  void ShowRecordingStopped();
  void WatchRecording();
  void TellRecordingEnd();

  CSpinButtonCtrl frameRateSpinner_;
  CString frameRateText_;
  CString aviFileText_;
  CString pictureFileText_;
  CString differenceText_;
  int aviWithAudioCheck_ = 0;
  CString detectionsText_;
  CString testsText_;
  HICON icon_ = nullptr;
  // The settings file is written at the end only when this run has read it: after a failed
  // start-up the stored settings must survive.
  bool settingsLoaded_ = false;
  // Whether the video window was on the screen, neither hidden nor minimised, at the last tick.
  bool videoWindowShown_ = false;
  // The recording running now is the one START AVI RECORD started, with this number; the
  // number stays until its file is complete, and what went wrong with it is told.
  bool userRecording_ = false;
  unsigned userSequence_ = 0;
  bool userSoundAsked_ = false;
  // Its want of sound was told when it started (or was so once before in this program run).
  bool userSoundTold_ = false;
  // That a recording has no sound for want of a sound input is said once in a program run.
  bool noSoundTold_ = false;
  // Built at the first click on ADJUST and kept.
  std::unique_ptr<CDetectorSettingsDialog> settingsDialog_;
};

// Set at the start of the first tick and never cleared: ticks that arrive while the first
// tick's message box is open go straight to the detection step.
extern bool firstTickDone;
