/*
 * Turns each capture call on a window handle into an operation on the CaptureWindow behind it. A
 * message call looks its window up with Find, which also tells the test observer, then checks its
 * arguments, and only then touches the window or its driver. Answers are built in a local record
 * and copied out whole, so a refused call leaves the caller's record as it was. Qt owns the
 * windows through their parents; the map in ServiceState owns only the handle objects and follows
 * the windows' ends.
 */
#include "platform/capture/CaptureService.h"

#include <QWidget>
#include <cstring>
#include <map>

#include "platform/capture/CaptureWindow.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowAccess.h"

namespace capture {
namespace {

// The service's state is never destroyed: the capture wrapper still sends its last messages
// from a static destructor at process exit.
struct ServiceState {
  // Asked once for each new capture window; while it is empty, DiscoverDrivers supplies the
  // drivers.
  std::function<DriverList()> testDrivers;
  MessageObserver observer;
  // Gives each capture window its handle; an entry lives as long as its window.
  std::map<QWidget*, std::unique_ptr<CWnd>> windowObjects;
};
ServiceState& State() {
  static auto* state = new ServiceState;
  return *state;
}

// Gives a handle to a widget that Qt has already made and goes on owning.
class CaptureWindowObject : public CWnd {
 public:
  explicit CaptureWindowObject(QWidget* window) { Attach(window); }
};

// Null when the handle's widget is no CaptureWindow, and then the observer hears nothing. The
// observer runs before the caller checks its arguments, so it also sees calls that are refused
// afterwards, for instance for want of a driver.
CaptureWindow* Find(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* found = dynamic_cast<CaptureWindow*>(ui::WidgetFromHandle(window));
  if (found && State().observer) State().observer(message, wParam, lParam);
  return found;
}

// Copies at most size - 1 bytes and ends them with a NUL: "camera" into a buffer of 4 becomes
// "cam". A size of 0 or less writes nothing, not even the NUL; otherwise the buffer must hold size
// bytes. The cut counts bytes, so it can split a character of several bytes.
void CopyText(const std::string& text, char* buffer, int size) {
  if (size <= 0) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

LRESULT Answer(bool ok) { return ok ? TRUE : FALSE; }

}  // namespace

// Looks the window up without Find, because this query stands for no message and the observer must
// not be told of one.
std::uint64_t SequenceBytesPerSecond(HWND window) {
  const auto* found = dynamic_cast<CaptureWindow*>(ui::WidgetFromHandle(window));
  return found != nullptr ? found->SequenceBytesPerSecond() : 0;
}

unsigned SequenceLeadSecondsThatFit(HWND window) {
  const auto* found = dynamic_cast<CaptureWindow*>(ui::WidgetFromHandle(window));
  return found != nullptr ? found->LeadSecondsThatFit() : 0;
}

void SetDriversForTesting(std::function<DriverList()> makeDrivers) { State().testDrivers = std::move(makeDrivers); }

void SetMessageObserver(MessageObserver newObserver) { State().observer = std::move(newObserver); }

std::shared_ptr<const SavedFrameFile> SaveDIBKeepingIt(HWND window, const char* fileName, int* error) {
  // Cleared before any return, so that 0 with a null result means that no write was tried.
  if (error) *error = 0;
  CaptureWindow* w = Find(window, WM_CAP_FILE_SAVEDIB, 0, reinterpret_cast<LPARAM>(fileName));
  if (!w || !w->Driver() || !fileName) return nullptr;
  // This share keeps the frame alive through the write, even when the driver replaces its newest
  // frame meanwhile.
  std::shared_ptr<const Frame> frame = w->Driver()->LatestFrame();
  return frame ? SaveFrameAsBmp(*frame, fileName, error) : nullptr;
}

}  // namespace capture

using capture::Answer;
using capture::CaptureWindow;
using capture::Find;

HWND capCreateCaptureWindowA(const char* windowName, DWORD style, int x, int y, int width, int height,
                             HWND parent, int) {
  QWidget* parentWidget = ui::WidgetFromHandle(parent);
  // A capture window exists only inside a parent, whose end deletes it.
  if (!parentWidget) return nullptr;
  capture::ServiceState& state = capture::State();
  capture::DriverList drivers = state.testDrivers ? state.testDrivers() : capture::DiscoverDrivers();
  auto* window = new CaptureWindow(parentWidget, std::move(drivers));
  window->setObjectName(windowName ? windowName : "");
  window->setGeometry(x, y, width, height);
  window->setVisible((style & WS_VISIBLE) != 0);
  auto object = std::make_unique<capture::CaptureWindowObject>(window);
  // Read while `object` still owns the CWnd; the move into the map below leaves it null. Moving
  // the pointer does not move the CWnd itself.
  HWND handle = object->GetSafeHwnd();
  // Whatever ends the window, its handle object goes with it. The signal comes from the QObject
  // destructor, when the CaptureWindow part is already gone, so the pointer may serve only as a
  // key here.
  QObject::connect(window, &QObject::destroyed, [window] { capture::State().windowObjects.erase(window); });
  state.windowObjects[window] = std::move(object);
  return handle;
}

// FALSE leaves an earlier connection in place, since CaptureWindow::Connect lets go of it only
// after the new driver has answered.
LRESULT capDriverConnect(HWND window, int driverIndex) {
  CaptureWindow* w = Find(window, WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(driverIndex), 0);
  return Answer(w && w->Connect(driverIndex));
}

// TRUE for every existing capture window, connected or not.
LRESULT capDriverDisconnect(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_DRIVER_DISCONNECT, 0, 0);
  if (!w) return FALSE;
  w->Disconnect();
  return TRUE;
}

LRESULT capDriverGetName(HWND window, char* name, int size) {
  CaptureWindow* w = Find(window, WM_CAP_DRIVER_GET_NAME, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(name));
  std::string text;
  if (!w || !w->Driver() || !w->Driver()->GetName(text)) return FALSE;
  capture::CopyText(text, name, size);
  return TRUE;
}

LRESULT capDriverGetVersion(HWND window, char* version, int size) {
  CaptureWindow* w =
      Find(window, WM_CAP_DRIVER_GET_VERSION, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(version));
  std::string text;
  if (!w || !w->Driver() || !w->Driver()->GetVersion(text)) return FALSE;
  capture::CopyText(text, version, size);
  return TRUE;
}

LRESULT capDriverGetCaps(HWND window, CAPDRIVERCAPS* caps, UINT size) {
  CaptureWindow* w = Find(window, WM_CAP_DRIVER_GET_CAPS, size, reinterpret_cast<LPARAM>(caps));
  CAPDRIVERCAPS answer;
  // A size below the record's is refused rather than filled in part; a larger one is accepted, and
  // only the record itself is written.
  if (!w || !w->Driver() || !caps || size < sizeof(CAPDRIVERCAPS) || !w->Driver()->GetCaps(answer)) return FALSE;
  // Set after GetCaps, so that it replaces whatever the driver put there.
  answer.wDeviceIndex = static_cast<UINT>(w->DriverIndex());
  *caps = answer;
  return TRUE;
}

LRESULT capGetStatus(HWND window, CAPSTATUS* status, UINT size) {
  CaptureWindow* w = Find(window, WM_CAP_GET_STATUS, size, reinterpret_cast<LPARAM>(status));
  if (!w || !w->Driver() || !status || size < sizeof(CAPSTATUS)) return FALSE;
  // Fields that are not set below keep the defaults of CAPSTATUS.
  CAPSTATUS answer;
  const capture::FrameSize videoSize = w->Driver()->GetVideoSize();
  answer.uiImageWidth = static_cast<UINT>(videoSize.width);
  answer.uiImageHeight = static_cast<UINT>(videoSize.height);
  answer.fLiveWindow = w->Previewing();
  answer.fCapturingNow = w->Capturing() ? TRUE : FALSE;
  const capture::RecordingProgress progress = w->SequenceProgress();
  answer.dwCurrentVideoFrame = progress.framesWritten;
  answer.dwCurrentVideoFramesDropped = progress.framesDropped;
  answer.dwCurrentTimeElapsedMS = progress.elapsedMilliseconds;
  answer.fAudioHardware = progress.withSound ? TRUE : FALSE;
  answer.dwCurrentWaveSamples = static_cast<DWORD>(progress.soundSamples);
  answer.dwReturn = static_cast<DWORD>(w->SequenceResult());
  *status = answer;
  return TRUE;
}

LRESULT capGetSequenceNotes(HWND window, CAPSEQUENCENOTES* notes, UINT size) {
  CaptureWindow* w = Find(window, WM_CAP_GET_SEQUENCE_NOTES, size, reinterpret_cast<LPARAM>(notes));
  // Unlike capGetStatus this asks for no driver, so the notes on a sequence can still be read
  // after the disconnection that ended it.
  if (!w || !notes || size < sizeof(CAPSEQUENCENOTES)) return FALSE;
  const capture::RecordingProgress progress = w->SequenceProgress();
  CAPSEQUENCENOTES answer;
  answer.fSoundCut = progress.soundCut ? TRUE : FALSE;
  answer.dwSoundMilliseconds = static_cast<DWORD>(progress.soundMilliseconds);
  // The text fields hold 256 bytes, so a longer text is cut to 255.
  capture::CopyText(progress.soundProblem, answer.szSoundProblem, sizeof answer.szSoundProblem);
  capture::CopyText(progress.problem, answer.szProblem, sizeof answer.szProblem);
  answer.dwLeadMilliseconds = progress.leadMilliseconds;
  *notes = answer;
  return TRUE;
}

LRESULT capPreviewRate(HWND window, UINT milliseconds) {
  CaptureWindow* w = Find(window, WM_CAP_SET_PREVIEWRATE, milliseconds, 0);
  if (!w) return FALSE;
  w->SetPreviewRate(milliseconds);
  return TRUE;
}

LRESULT capPreview(HWND window, BOOL on) {
  CaptureWindow* w = Find(window, WM_CAP_SET_PREVIEW, static_cast<WPARAM>(on), 0);
  // Switching the preview off needs a connected driver just as switching it on does.
  if (!w || !w->Driver()) return FALSE;
  w->SetPreview(on != FALSE);
  return TRUE;
}

// No driver of this system has a hardware overlay.
LRESULT capOverlay(HWND window, BOOL on) {
  // Looked up only so that the observer sees the message.
  Find(window, WM_CAP_SET_OVERLAY, static_cast<WPARAM>(on), 0);
  return FALSE;
}

LRESULT capDlgVideoFormat(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_DLG_VIDEOFORMAT, 0, 0);
  // The dialog belongs to the top-level window around the capture window. Without a driver the
  // chain ends before any dialog opens.
  return Answer(w && w->Driver() && w->Driver()->ShowFormatDialog(ui::DialogOwner(w->window())));
}

LRESULT capDlgVideoSource(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_DLG_VIDEOSOURCE, 0, 0);
  return Answer(w && w->Driver() && w->Driver()->ShowSourceDialog(ui::DialogOwner(w->window())));
}

LRESULT capDlgVideoDisplay(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_DLG_VIDEODISPLAY, 0, 0);
  return Answer(w && w->Driver() && w->Driver()->ShowDisplayDialog(ui::DialogOwner(w->window())));
}

LRESULT capDlgVideoCompression(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_DLG_VIDEOCOMPRESSION, 0, 0);
  // Needs no driver: the compression is a setting of the capture window, not of the device.
  return Answer(w && w->ShowCompressionDialog());
}

LRESULT capCaptureGetSetup(HWND window, CAPTUREPARMS* parameters, UINT size) {
  CaptureWindow* w = Find(window, WM_CAP_GET_SEQUENCE_SETUP, size, reinterpret_cast<LPARAM>(parameters));
  if (!w || !parameters || size < sizeof(CAPTUREPARMS)) return FALSE;
  *parameters = w->SequenceParameters();
  return TRUE;
}

LRESULT capCaptureSetSetup(HWND window, const CAPTUREPARMS* parameters, UINT size) {
  CaptureWindow* w = Find(window, WM_CAP_SET_SEQUENCE_SETUP, size, reinterpret_cast<LPARAM>(parameters));
  if (!w || !parameters || size < sizeof(CAPTUREPARMS)) return FALSE;
  // Replaces all the parameters at once. They are read again whenever a recording is set up, so a
  // sequence already running keeps the picture rate and sound it was set up with.
  w->SequenceParameters() = *parameters;
  return TRUE;
}

LRESULT capFileSaveDIB(HWND window, const char* fileName) {
  // SaveDIBKeepingIt reports the message itself; a Find here would tell the observer twice.
  return Answer(capture::SaveDIBKeepingIt(window, fileName) != nullptr);
}

LRESULT capSetSequenceLead(HWND window, UINT seconds) {
  CaptureWindow* w = Find(window, WM_CAP_SET_SEQUENCE_LEAD, seconds, 0);
  // Answers a number of seconds, not TRUE: asking for 10 may give 6.
  return w ? static_cast<LRESULT>(w->KeepSequenceLead(seconds)) : 0;
}

LRESULT capSetChangeOverlay(HWND window, const BYTE* marks, int width, int height) {
  CaptureWindow* w = Find(window, WM_CAP_SET_CHANGE_OVERLAY, 0, reinterpret_cast<LPARAM>(marks));
  if (!w) return FALSE;
  // The marks are turned into the window's own image before this returns, so the caller may reuse
  // its buffer at once.
  w->SetChangeOverlay(marks, width, height);
  return TRUE;
}

LRESULT capFileSetCaptureFile(HWND window, const char* fileName) {
  CaptureWindow* w = Find(window, WM_CAP_FILE_SET_CAPTURE_FILE, 0, reinterpret_cast<LPARAM>(fileName));
  if (!w || !fileName || *fileName == '\0') return FALSE;
  w->SetCaptureFile(fileName);
  return TRUE;
}

// After FALSE for an existing window, capGetStatus can tell the reason in dwReturn while a driver
// is connected.
LRESULT capCaptureSequence(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_SEQUENCE, 0, 0);
  return Answer(w && w->StartSequence());
}

// TRUE also when no sequence was running. A lead being kept goes on being kept.
LRESULT capCaptureStop(HWND window) {
  CaptureWindow* w = Find(window, WM_CAP_STOP, 0, 0);
  if (!w) return FALSE;
  w->StopSequence();
  return TRUE;
}

LRESULT capSetCallbackOnVideoStream(HWND window, void* callback) {
  return Answer(Find(window, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(callback)) != nullptr);
}
