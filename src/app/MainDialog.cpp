#include "app/MainDialog.h"

#include <algorithm>

#include "app/AboutDialog.h"
#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "platform/files/FileOperations.h"
#include "platform/sound/PlaySound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"
#include "settings/DetectorSettings.h"
#include "settings/DetectorSettingsDialog.h"
#include "settings/SettingsFile.h"

bool firstTickDone = false;

namespace {
constexpr const char* kProgramTitle = "Quorvane V1.1";
constexpr UINT kAboutMenuString = 101;
}  // namespace

CMainDialog::CMainDialog(CWnd* parent) : CDialog(IDD, parent) {
  icon_ = LoadIconResource(128);
  MapCommand(1000, &CMainDialog::OnVideoRun);
  MapCommand(1001, &CMainDialog::OnVideoHalt);
  MapCommand(1002, &CMainDialog::OnVideoSource);
  MapCommand(1003, &CMainDialog::OnVideoFormat);
  MapCommand(1004, &CMainDialog::OnVideoDisplay);
  MapCommand(1005, &CMainDialog::OnVideoCompression);
  MapCommand(1006, &CMainDialog::OnShowVideoWindow);
  MapCommand(1007, &CMainDialog::OnHideVideoWindow);
  MapNotify(1008, UDN_DELTAPOS, &CMainDialog::OnFrameRateChange);
  MapCommand(1010, &CMainDialog::OnStartAviRecord);
  MapCommand(1011, &CMainDialog::OnStopAviRecord);
  MapCommand(1013, &CMainDialog::OnSelectAviFile);
  MapCommand(1014, &CMainDialog::OnTakePicture);
  MapCommand(1015, &CMainDialog::OnSelectPictureFile);
  MapCommand(1040, &CMainDialog::OnStartDetection);
  MapCommand(1041, &CMainDialog::OnStopDetection);
  MapCommand(1042, &CMainDialog::OnAdjust);
  MapCommand(1056, &CMainDialog::OnViewPicture);
  MapCommand(1059, &CMainDialog::OnAviWithAudio);
  MapCommand(1063, &CMainDialog::OnAbout);
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, 1008, frameRateSpinner_);
  DDX_Text(exchange, 1009, frameRateText_);
  DDX_Text(exchange, 1012, aviFileText_);
  DDX_Text(exchange, 1016, pictureFileText_);
  DDX_Text(exchange, 1058, differenceText_);
  DDX_Check(exchange, 1059, aviWithAudioCheck_);
  DDX_Text(exchange, 1064, detectionsText_);
  DDX_Text(exchange, 1065, testsText_);
}

BOOL CMainDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    const CString about = LoadResourceString(kAboutMenuString);
    if (!about.empty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, kAboutCommand, about.c_str());
    }
  }
  SetIcon(icon_, ICON_BIG);
  SetIcon(icon_, ICON_SMALL);
  SetTimer(kTimerId, kTickMilliseconds);
  return TRUE;
}

void CMainDialog::OnTimer(UINT_PTR) {
  if (!firstTickDone) FirstTick();
  FollowVideoWindow();
  DetectionTick();
}

void CMainDialog::FirstTick() {
  SetWindowText(kProgramTitle);
  firstTickDone = true;
  if (!videoCapture.StartUp()) {
    MessageBox("No valid video source found !", "Problems occured", MB_ICONEXCLAMATION | MB_OK);
    PostQuitMessage(1);
    return;
  }
  UpdateDeviceDialogButtons();
  OnVideoRun();
  OnShowVideoWindow();
  PlaceBesideVideoWindow();
  OnStopAviRecord();
  OnStopDetection();
  ResetDetectorSettings();
  captureOptions.frameRate = 20;
  LoadSettingsFile();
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
  OnAviWithAudio();
  ShowDetectionStatistics();
}

// The video window sits at the top-left; the main window goes to its right when both fit the
// screen, else it stays where the window manager put it.
void CMainDialog::PlaceBesideVideoWindow() {
  RECT video, own, screen;
  if (DwmGetWindowAttribute(videoCapture.GetHostWindow().GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &video,
                            sizeof video) != S_OK ||
      DwmGetWindowAttribute(GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &own, sizeof own) != S_OK ||
      !SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0)) {
    return;
  }
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  if (video.right + width > screen.right || video.top + height > screen.bottom) return;
  SetWindowPos(nullptr, video.right, video.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The window manager may hide or minimise the video window on its own; when what is on the
// screen changes, SHOW VIDEOWINDOW and HIDE VIDEOWINDOW follow it.
void CMainDialog::FollowVideoWindow() {
  CWnd& video = videoCapture.GetHostWindow();
  const bool shown = video.IsWindowVisible() && !video.IsIconic();
  if (shown == videoWindowShown_) return;
  videoWindowShown_ = shown;
  GetDlgItem(1006)->EnableWindow(!shown);
  GetDlgItem(1007)->EnableWindow(shown);
}

void CMainDialog::UpdateDeviceDialogButtons() {
  const CAPDRIVERCAPS& caps = videoCapture.GetDriverCaps();
  GetDlgItem(1002)->EnableWindow(caps.fHasDlgVideoSource != 0);
  GetDlgItem(1003)->EnableWindow(caps.fHasDlgVideoFormat != 0);
  GetDlgItem(1004)->EnableWindow(caps.fHasDlgVideoDisplay != 0);
}

void CMainDialog::ShowAviFileName() {
  aviFileText_ = captureOptions.aviFileName;
  UpdateData(FALSE);
}

void CMainDialog::ShowPictureFileName() {
  pictureFileText_ = captureOptions.pictureFileName;
  UpdateData(FALSE);
}

void CMainDialog::EnableControls(std::initializer_list<int> numbers, BOOL enable) {
  for (int number : numbers) {
    if (CWnd* control = GetDlgItem(number)) control->EnableWindow(enable);
  }
}

void CMainDialog::DisableControlsOfARun() {
  EnableControls({1040, 1063, 1042, 1002, 1003, 1004, 1005, 1008, 1010, 1013, 1059, 1014, 1015, 1056}, FALSE);
}

void CMainDialog::OnSysCommand(UINT id, LPARAM parameter) {
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDialog about;
    about.DoModal();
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
