/*
 * Runs the program from one window: clicks go to the handlers mapped in the constructor, and a 100
 * ms timer drives the work that needs no click. Start-up waits for the first tick, which opens the
 * camera, loads the settings and sets the controls to their idle state. Later ticks follow the
 * video window, then the user's recording, then the detection run. The settings are written back
 * on destroy or at the end of the session, but only if start-up got as far as loading them.
 */
#include "app/MainDialog.h"

#include <algorithm>
#include <cstdio>

#include "app/AboutDialog.h"
#include "app/MainWindowControls.h"
#include "app/MainWindowPlacement.h"
#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "platform/files/FileOperations.h"
#include "platform/sound/PlaySound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SingleInstance.h"
#include "settings/DetectorSettings.h"
#include "settings/DetectorSettingsDialog.h"
#include "settings/OptionsFile.h"
#include "settings/SettingsFile.h"

bool firstTickDone = false;

using namespace main_window;

namespace {
// CCaptureApp::InitInstance looks for a running copy by this exact title, so the two texts must
// change together.
constexpr const char* kProgramTitle = "Quorvane V1.1";
constexpr UINT kAboutMenuString = 101;
constexpr UINT kDetectorOptionsMenuString = 102;
}  // namespace

CMainDialog::CMainDialog(CWnd* parent) : CDialog(IDD, parent) {
  icon_ = LoadIconResource(128);
  MapCommand(kVideoRun, &CMainDialog::OnVideoRun);
  MapCommand(kVideoHalt, &CMainDialog::OnVideoHalt);
  MapCommand(kVideoSource, &CMainDialog::OnVideoSource);
  MapCommand(kVideoFormat, &CMainDialog::OnVideoFormat);
  MapCommand(kVideoDisplay, &CMainDialog::OnVideoDisplay);
  MapCommand(kVideoCompression, &CMainDialog::OnVideoCompression);
  MapCommand(kShowVideoWindow, &CMainDialog::OnShowVideoWindow);
  MapCommand(kHideVideoWindow, &CMainDialog::OnHideVideoWindow);
  // A spin notification carries the proposed step and takes an answer, hence MapNotify instead of
  // MapCommand.
  MapNotify(kFrameRateUpDown, UDN_DELTAPOS, &CMainDialog::OnFrameRateChange);
  MapCommand(kStartAviRecord, &CMainDialog::OnStartAviRecord);
  MapCommand(kStopAviRecord, &CMainDialog::OnStopAviRecord);
  MapCommand(kSelectAviFile, &CMainDialog::OnSelectAviFile);
  MapCommand(kTakePicture, &CMainDialog::OnTakePicture);
  MapCommand(kSelectPictureFile, &CMainDialog::OnSelectPictureFile);
  MapCommand(kStartDetection, &CMainDialog::OnStartDetection);
  MapCommand(kStopDetection, &CMainDialog::OnStopDetection);
  MapCommand(kAdjust, &CMainDialog::OnAdjust);
  MapCommand(kViewPicture, &CMainDialog::OnViewPicture);
  MapCommand(kAviWithAudio, &CMainDialog::OnAviWithAudio);
  MapCommand(kAbout, &CMainDialog::OnAbout);
}

// Defined here, where CDetectorSettingsDialog is complete: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
CMainDialog::~CMainDialog() = default;

void CMainDialog::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, kFrameRateUpDown, frameRateSpinner_);
  DDX_Text(exchange, kFrameRateText, frameRateText_);
  DDX_Text(exchange, kAviFileText, aviFileText_);
  DDX_Text(exchange, kPictureFileText, pictureFileText_);
  DDX_Text(exchange, kDifferenceText, differenceText_);
  DDX_Check(exchange, kAviWithAudio, aviWithAudioCheck_);
  DDX_Text(exchange, kDetectionsText, detectionsText_);
  DDX_Text(exchange, kTestsText, testsText_);
}

BOOL CMainDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    const CString about = LoadResourceString(kAboutMenuString);
    // An empty string resource leaves its item out, and the separator goes with the About item.
    if (!about.empty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, kAboutCommand, about.c_str());
    }
    const CString options = LoadResourceString(kDetectorOptionsMenuString);
    if (!options.empty()) systemMenu->AppendMenu(MF_STRING, kDetectorOptionsCommand, options.c_str());
  }
  SetIcon(icon_, ICON_BIG);
  SetIcon(icon_, ICON_SMALL);
  SetTimer(kTimerId, kTickMilliseconds);
  return TRUE;
}

void CMainDialog::OnTimer(UINT_PTR) {
  if (!firstTickDone) FirstTick();
  FollowVideoWindow();
  // Comes before the detection step: a recording started there would take a new sequence number,
  // and the end of the user's own would then go untold.
  WatchRecording();
  DetectionTick();
}

void CMainDialog::FirstTick() {
  SetWindowText(kProgramTitle);
  firstTickDone = true;
  if (!videoCapture.StartUp()) {
    std::fputs("quorvane: no camera found; to try the program without one, start it with "
               "QUORVANE_VIRTUAL_CAMERA=scene or by the menu entry \"Quorvane with the virtual camera\"\n",
               stderr);
    MessageBox("No valid video source found !", "Problems occured", MB_ICONEXCLAMATION | MB_OK);
    // The quit is only queued, so the rest of this tick still runs after the return.
    PostQuitMessage(1);
    return;
  }
  UpdateDeviceDialogButtons();
  OnVideoRun();
  OnShowVideoWindow();
  PlaceBesideVideoWindow();
  // The video window has no controls; the keyboard belongs to the main window.
  SetForegroundWindow(GetSafeHwnd());
  // These two calls are made for the buttons they leave behind: both START buttons enabled, both
  // STOP buttons disabled.
  OnStopAviRecord();
  OnStopDetection();
  // Defaults go in first, so that whatever the two loads leave unset keeps its default.
  ResetDetectorSettings();
  captureOptions.frameRate = 20;
  LoadSettingsFile();
  LoadOptionsFile();
  settingsLoaded_ = true;
  // A damaged file may hold any frame rate; the preview rate divides by it.
  captureOptions.frameRate = std::clamp<std::int16_t>(captureOptions.frameRate, 1, CaptureOptions::frameRateMax);
  aviWithAudioCheck_ = captureOptions.aviWithAudio ? 1 : 0;
  frameRateSpinner_.SetRange(1, CaptureOptions::frameRateMax);
  frameRateSpinner_.SetPos(captureOptions.frameRate);
  frameRateText_ = FormatString("%d", captureOptions.frameRate);
  UpdateData(FALSE);
  videoCapture.SetFrameRate(captureOptions.frameRate);
  ShowAviFileName();
  ShowPictureFileName();
  if (!files::Exists("MASK.BIN")) CreateAreaMask();
  else LoadAreaMask();
  // The handler reads the check box back into captureOptions, so the loaded choice must be on the
  // screen by now; an earlier call would overwrite it with the old state of the box.
  OnAviWithAudio();
  ShowDetectionStatistics();
}

// The video window sits at the top-left; the main window goes where both can be seen.
void CMainDialog::PlaceBesideVideoWindow() {
  RECT video, own, screen;
  // These bounds are the visible frame, without the invisible resize border that GetWindowRect
  // includes. If one of the three queries fails, the window stays where it is.
  if (DwmGetWindowAttribute(videoCapture.GetHostWindow().GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &video,
                            sizeof video) != S_OK ||
      DwmGetWindowAttribute(GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &own, sizeof own) != S_OK ||
      !SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0)) {
    return;
  }
  const POINT place = MainWindowPlace(video, own.right - own.left, own.bottom - own.top, screen);
  SetWindowPos(nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The window manager may hide or minimise the video window on its own; when what is on the
// screen changes, SHOW VIDEOWINDOW and HIDE VIDEOWINDOW follow it.
void CMainDialog::FollowVideoWindow() {
  CWnd& video = videoCapture.GetHostWindow();
  const bool shown = video.IsWindowVisible() && !video.IsIconic();
  // The buttons are touched only when the state differs from the last tick, not ten times a
  // second.
  if (shown == videoWindowShown_) return;
  videoWindowShown_ = shown;
  Control(kShowVideoWindow).EnableWindow(!shown);
  Control(kHideVideoWindow).EnableWindow(shown);
}

// Also the way back from DisableControlsOfARun, which turns off all three buttons: enabling them
// from the list would offer dialogs the driver does not have.
void CMainDialog::UpdateDeviceDialogButtons() {
  const CAPDRIVERCAPS& caps = videoCapture.GetDriverCaps();
  Control(kVideoSource).EnableWindow(caps.fHasDlgVideoSource != 0);
  Control(kVideoFormat).EnableWindow(caps.fHasDlgVideoFormat != 0);
  Control(kVideoDisplay).EnableWindow(caps.fHasDlgVideoDisplay != 0);
}

void CMainDialog::ShowAviFileName() {
  aviFileText_ = captureOptions.aviFileName;
  // UpdateData(FALSE) rewrites all the exchanged texts and the check box, not just this one, so
  // their members must be current; OnAviWithAudio keeps the check box member so at each click.
  UpdateData(FALSE);
}

void CMainDialog::ShowPictureFileName() {
  pictureFileText_ = captureOptions.pictureFileName;
  UpdateData(FALSE);
}

void CMainDialog::DisableControlsOfARun() {
  EnableControlsHeldDuringARun(FALSE);
  EnableControls(kDeviceDialogButtons, FALSE);
}

void CMainDialog::EnableControlsHeldDuringARun(BOOL enable) {
  EnableControls(kHeldDuringARun, enable);
  if (CMenu* systemMenu = GetSystemMenu(FALSE))
    systemMenu->EnableMenuItem(kDetectorOptionsCommand, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CMainDialog::OnSysCommand(UINT id, LPARAM parameter) {
  // The system uses the low four bits of a system command itself, so they are masked off: 0x0013
  // still counts as 0x0010, About. New commands here must therefore be multiples of 16.
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDialog about;
    about.DoModal();
  } else if ((id & 0xFFF0) == kDetectorOptionsCommand) {
    OnDetectorOptions();
  } else {
    CDialog::OnSysCommand(id, parameter);
  }
}

void CMainDialog::OnDestroy() {
  KillTimer(kTimerId);
  if (settingsLoaded_) SaveSettingsFile();
  PlaySoundA(nullptr, nullptr, 0);
  CDialog::OnDestroy();
}

// The display is gone: the settings and the recording are kept as a close keeps them.
void CMainDialog::OnEndSession(BOOL ending) {
  // FALSE means that the session goes on after all, so nothing is saved or stopped.
  if (!ending) return;
  if (settingsLoaded_) SaveSettingsFile();
  // Keeps OnDestroy from writing the file a second time if the window is still destroyed
  // afterwards.
  settingsLoaded_ = false;
  PlaySoundA(nullptr, nullptr, 0);
  videoCapture.StopRecording();
}
