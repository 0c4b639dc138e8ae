/*
 * Drives the camera through one capture window, a child of the host window. StartUp goes from
 * window to driver to driver data, and the later steps live on that data: the picture size decides
 * the window sizes, the overlay flag the kind of live view. A recording's parameters are read from
 * the service, changed and written back before it starts. The recording flag says that a recording
 * was started and not yet stopped here, while the service's status says whether it still runs. The
 * free functions turn the service's result codes into words for the user.
 */
#include "capture/VideoCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/PictureFit.h"

// The program's one capture wrapper. Its shutdown at exit does not rely on the application
// object: once that is gone, the wrapper's windows find no main window and need none.
CVideoCapture videoCapture;

CVideoCapture::CVideoCapture() = default;

CVideoCapture::~CVideoCapture() { Shutdown(); }

// The order matters: RefreshDriverInfo needs a connected driver, and FitWindows and PreviewOn read
// what it stored. A failed step returns at once and leaves the windows made so far to Shutdown.
bool CVideoCapture::StartUp() {
  hostWindow_.Create(CVideoHostDialog::IDD);
  if (!CreateCaptureWindow(&hostWindow_)) return false;
  if (EnumerateDrivers() == 0) return false;
  if (!ConnectFirstDriver()) return false;
  RefreshDriverInfo();
  FitWindows();
  SetFrameRate(20);
  PreviewOn();
  SetupSequence();
  return true;
}

bool CVideoCapture::CreateCaptureWindow(CWnd* parent) {
  // Made with no size; FitWindows gives it one once the picture size is known.
  captureWindow_ = capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                           parent->GetSafeHwnd(), 0);
  return captureWindow_ != nullptr;
}

// Tries each driver number and packs those that answer at the front of the table, so position and
// number can differ: if only 0 and 2 answer, entries 0 and 1 hold the numbers 0 and 2.
// ConnectFirstDriver afterwards makes the connection that is kept.
std::int16_t CVideoCapture::EnumerateDrivers() {
  std::int16_t found = 0;
  for (int number = 0; number < kDriverCount; ++number) {
    if (capDriverConnect(captureWindow_, number) == TRUE) {
      capDriverGetName(captureWindow_, drivers_[found].name, sizeof drivers_[found].name);
      capDriverGetVersion(captureWindow_, drivers_[found].version, sizeof drivers_[found].version);
      drivers_[found].driverNumber = static_cast<std::int16_t>(number);
      ++found;
    }
  }
  return found;
}

bool CVideoCapture::ConnectFirstDriver() {
  for (int number = 0; number < kDriverCount; ++number) {
    if (capDriverConnect(captureWindow_, number) != 0) {
      selectedDriver_ = static_cast<std::int16_t>(number);
      return true;
    }
  }
  return false;
}

// Stops at the first query that fails, so whatever comes after it keeps its earlier values; the
// caption text is rebuilt only when both name and version were read.
void CVideoCapture::RefreshDriverInfo() {
  // The table entry at the selected driver number, whatever position the enumeration gave it.
  CaptureDriverEntry& entry = drivers_[selectedDriver_];
  if (capDriverGetName(captureWindow_, entry.name, sizeof entry.name) == 0) return;
  if (capDriverGetVersion(captureWindow_, entry.version, sizeof entry.version) == 0) return;
  entry.description = CString(entry.name) + " " + entry.version;
  if (capDriverGetCaps(captureWindow_, &driverCaps_, sizeof driverCaps_) == 0) return;
  capGetStatus(captureWindow_, &captureStatus_, sizeof captureStatus_);
}

// A video larger than the screen is shown scaled down, so that the window fits whole.
void CVideoCapture::FitWindows() {
  const PictureSize video{static_cast<int>(captureStatus_.uiImageWidth), static_cast<int>(captureStatus_.uiImageHeight)};
  const PictureSize shown = FitPicture(video, ClientRoomOnScreen(hostWindow_.GetSafeHwnd()));
  SetWindowPos(captureWindow_, nullptr, 0, 0, shown.width, shown.height, SWP_NOMOVE | SWP_NOZORDER);
  const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
  RECT place;
  hostWindow_.GetWindowRect(&place);
  // The host keeps its place and gets the caption's height on top of the picture's: 640x480 with a
  // caption of 23 gives 640x503.
  hostWindow_.MoveWindow(place.left, place.top, shown.width, shown.height + captionHeight, TRUE);
  hostWindow_.SetWindowText(drivers_[selectedDriver_].description);
}

void CVideoCapture::SetFrameRate(std::int16_t framesPerSecond) {
  // A rate from outside (a damaged settings file) must neither divide by zero nor ask for 0 ms.
  capPreviewRate(captureWindow_, static_cast<UINT>(1000 / std::clamp<int>(framesPerSecond, 1, 1000)));
  // Kept as given, not as clamped: 0 is shown at 1000 ms a frame, but GetFrameRate still returns
  // 0.
  frameRate_ = framesPerSecond;
}

// Overlay is used where the driver has it, else preview. PreviewOff makes the same choice from the
// same flag, so that it ends the mode that was turned on.
void CVideoCapture::PreviewOn() {
  if (driverCaps_.fHasOverlay) capOverlay(captureWindow_, TRUE);
  else capPreview(captureWindow_, TRUE);
}

void CVideoCapture::PreviewOff() {
  if (driverCaps_.fHasOverlay) capOverlay(captureWindow_, FALSE);
  else capPreview(captureWindow_, FALSE);
}

LRESULT CVideoCapture::ShowSourceDialog() { return capDlgVideoSource(captureWindow_); }

LRESULT CVideoCapture::ShowDisplayDialog() { return capDlgVideoDisplay(captureWindow_); }

LRESULT CVideoCapture::ShowCompressionDialog() { return capDlgVideoCompression(captureWindow_); }

void CVideoCapture::ShowFormatDialog() {
  capDlgVideoFormat(captureWindow_);
  // The dialog can change the picture size, so the status is read anew before FitWindows uses it.
  RefreshDriverInfo();
  FitWindows();
}

LRESULT CVideoCapture::SetupSequence() {
  // Read first, so that the parameters not set here keep the service's values.
  if (capCaptureGetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_) == 0) return FALSE;
  // With fYield the capture runs in the background and the call that starts it returns at once;
  // the two abort flags keep a mouse click from ending it.
  sequenceParameters_.fYield = TRUE;
  sequenceParameters_.fAbortLeftMouse = FALSE;
  sequenceParameters_.fAbortRightMouse = FALSE;
  return capCaptureSetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_);
}

// Takes effect with the next recording: StartSequence reads the setup back and changes only the
// time limit, so the sound choice survives.
LRESULT CVideoCapture::SetAudioCapture(bool on) {
  if (capCaptureGetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_) == 0) return FALSE;
  sequenceParameters_.fCaptureAudio = on ? TRUE : FALSE;
  return capCaptureSetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_);
}

void CVideoCapture::StopRecording() {
  // The flag stays set when a recording ends by its own limit; the stop is then still sent, and
  // the flag cleared.
  if (!recording_) return;
  capCaptureStop(captureWindow_);
  recording_ = false;
}

bool CVideoCapture::SetCaptureFile(const char* fileName) {
  return capFileSetCaptureFile(captureWindow_, fileName) != 0;
}

bool CVideoCapture::StartSequence(std::int16_t limitSeconds) {
  StopRecording();
  if (capCaptureGetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_) == 0) return false;
  // 30 gives a limit of 30 seconds; 0 or a negative value switches the limit off.
  sequenceParameters_.fLimitEnabled = limitSeconds > 0 ? TRUE : FALSE;
  sequenceParameters_.wTimeLimit = limitSeconds > 0 ? static_cast<UINT>(limitSeconds) : 0;
  if (capCaptureSetSetup(captureWindow_, &sequenceParameters_, sizeof sequenceParameters_) == 0) return false;
  recording_ = capCaptureSequence(captureWindow_) != 0;
  // Numbers are never given twice in a process, also by a wrapper made anew.
  static unsigned sequencesStarted = 0;
  // A failed start keeps the previous number, so an owner comparing numbers does not take it for a
  // new recording.
  if (recording_) sequenceNumber_ = ++sequencesStarted;
  return recording_;
}

bool CVideoCapture::GetSequenceStatus(CAPSTATUS& status) const {
  return capGetStatus(captureWindow_, &status, sizeof status) != 0;
}

bool CVideoCapture::RecordingRuns() const {
  CAPSTATUS status;
  // The order of the tests counts: the status is looked at only after the service has filled it.
  return recording_ && GetSequenceStatus(status) && status.fCapturingNow;
}

const char* SequenceProblem(DWORD sequenceReturn) {
  switch (static_cast<SequenceReturn>(sequenceReturn)) {
    case SequenceReturn::kRunning:
    case SequenceReturn::kStopped:
    case SequenceReturn::kTimeLimit:
      return nullptr;
    case SequenceReturn::kDiskFull:
      return "the disk is full";
    case SequenceReturn::kFileTooLarge:
      return "the file cannot grow any more";
    case SequenceReturn::kWriteFailed:
      return "the file could not be written";
    case SequenceReturn::kCameraStopped:
      return "the camera stopped";
    case SequenceReturn::kCannotCreate:
      return "the file cannot be written";
    case SequenceReturn::kNoPicture:
      return "there is no camera picture";
    case SequenceReturn::kUnsupported:
      return "the camera's picture size or rate cannot be recorded";
    case SequenceReturn::kCompressionFailed:
      return "the pictures could not be compressed";
  }
  // Reached by a code that no case names, so an unknown result counts as a failure, never as a
  // good end.
  return "the recording failed";
}

std::uint64_t CVideoCapture::RecordingBytesPerSecond() const {
  return captureWindow_ != nullptr ? capture::SequenceBytesPerSecond(captureWindow_) : 0;
}

unsigned CVideoCapture::KeepSecondsBeforeRecordings(unsigned seconds) {
  // Without a capture window the service is not asked, and 0 says that no seconds are kept.
  return captureWindow_ != nullptr ? static_cast<unsigned>(capSetSequenceLead(captureWindow_, seconds)) : 0;
}

unsigned CVideoCapture::SecondsThatFitBeforeRecordings() const {
  return captureWindow_ != nullptr ? capture::SequenceLeadSecondsThatFit(captureWindow_) : 0;
}

std::string SequenceProblemWords(DWORD sequenceReturn, const CAPSEQUENCENOTES& notes) {
  const char* problem = SequenceProblem(sequenceReturn);
  // A recording without a problem gives an empty string even when the notes hold words.
  if (problem == nullptr) return {};
  if (notes.szProblem[0] == '\0') return problem;
  return std::string(problem) + " (" + notes.szProblem + ")";
}

// Cannot know whether sound was wanted: a recording made without it also has no audio hardware
// flag and would be given a problem. Callers ask only for recordings that were to have sound, as
// FollowAlarmRecording does.
std::string SequenceSoundProblem(const CAPSTATUS& status, const CAPSEQUENCENOTES& notes) {
  if (!notes.fSoundCut && status.fAudioHardware) return {};
  return notes.szSoundProblem[0] != '\0' ? notes.szSoundProblem : "the sound input failed";
}

bool CVideoCapture::GetSequenceNotes(CAPSEQUENCENOTES& notes) const {
  return capGetSequenceNotes(captureWindow_, &notes, sizeof notes) != 0;
}

namespace {

const char* FrameSaveProblem(int error) {
  switch (error) {
    // No file operation failed, so what was lacking is the frame itself.
    case 0:
      return "there is no camera picture";
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the folder cannot be written";
    case ENOENT:
    case ENOTDIR:
      return "the folder does not exist";
    default:
      return "the file could not be written";
  }
}

}  // namespace

SavedFrame CVideoCapture::SaveFrame(const char* fileName) {
  // Starts at 0, so a failure that sets no error number is told as a missing picture.
  int error = 0;
  SavedFrame saved{capture::SaveDIBKeepingIt(captureWindow_, fileName, &error)};
  // Set only on failure; TakePicture takes a null problem as the sign that the picture was saved.
  if (!saved) saved.problem = FrameSaveProblem(error);
  return saved;
}

// The camera's own size from the last RefreshDriverInfo, not the scaled size that FitWindows may
// show.
std::int16_t CVideoCapture::GetVideoWidth() const { return static_cast<std::int16_t>(captureStatus_.uiImageWidth); }

std::int16_t CVideoCapture::GetVideoHeight() const { return static_cast<std::int16_t>(captureStatus_.uiImageHeight); }

// The capture is stopped, its callback removed and the driver released while the capture window
// still exists; destroying the host window takes that child with it.
void CVideoCapture::Shutdown() {
  if (captureWindow_) {
    capCaptureStop(captureWindow_);
    capSetCallbackOnVideoStream(captureWindow_, nullptr);
    capDriverDisconnect(captureWindow_);
  }
  hostWindow_.DestroyWindow();
  for (CaptureDriverEntry& entry : drivers_) entry.description.clear();
}

void CVideoCapture::ShowChangeOverlay(const BYTE* marks, int width, int height) {
  capSetChangeOverlay(captureWindow_, marks, width, height);
}
