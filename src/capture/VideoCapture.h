#pragma once
// The one access to the camera: a capture window inside the video host window, driven by
// the capture service's messages.

#include <cstdint>
#include <memory>
#include <string>

#include "capture/VideoHostDialog.h"
#include "platform/capture/CaptureService.h"
#include "platform/ui/String.h"

struct CaptureDriverEntry {
  CString description;  // name, one space, version: the host window's caption
  char name[100] = {};
  char version[50] = {};
  std::int16_t driverNumber = 0;
};

// A frame saved as a BMP file, or why not.
struct SavedFrame {
  std::shared_ptr<const capture::SavedFrameFile> file;  // as written; null when not saved
  const char* problem = nullptr;                          // then in plain words ("the disk is full")
  explicit operator bool() const { return file != nullptr; }
};

class CVideoCapture {
 public:
  static constexpr int kDriverCount = 10;

  CVideoCapture();
  ~CVideoCapture();
  CVideoCapture(const CVideoCapture&) = delete;
  CVideoCapture& operator=(const CVideoCapture&) = delete;

  bool StartUp();
  bool CreateCaptureWindow(CWnd* parent);
  std::int16_t EnumerateDrivers();
  bool ConnectFirstDriver();
  void RefreshDriverInfo();
  void FitWindows();
  void SetFrameRate(std::int16_t framesPerSecond);
  void PreviewOn();
  void PreviewOff();
  LRESULT ShowSourceDialog();
  LRESULT ShowDisplayDialog();
  LRESULT ShowCompressionDialog();
  void ShowFormatDialog();
  LRESULT SetupSequence();
  LRESULT SetAudioCapture(bool on);
  void StopRecording();
  // Names the file of the next recording; false without a capture window or a name.
  bool SetCaptureFile(const char* fileName);
  // Starts recording in the background by the sequence parameters, ended by the service
  // after `limitSeconds` (0: only by StopRecording). A recording still flagged, such as an
  // alarm's left running to its limit, is stopped first. Sets the recording flag when the
  // recording started, and returns whether it did; GetSequenceStatus then tells why not.
  bool StartSequence(std::int16_t limitSeconds);
  // The service's word on the running or the last recording: fCapturingNow, fAudioHardware
  // (it records sound), dwCurrentTimeElapsedMS (pauses of the process left out; once the file
  // is complete, its length) and dwReturn (a SequenceReturn). False
  // without a capture window or driver.
  bool GetSequenceStatus(CAPSTATUS& status) const;
  // What the status cannot say of the same recording: how much sound it has, and why it has
  // none or less than its pictures, and the framework's words on a failure.
  bool GetSequenceNotes(CAPSEQUENCENOTES& notes) const;
  // The recording flag is set and the service still records: the recording did not end by itself.
  bool RecordingRuns() const;
  // What a second of a recording started now would take at most; 0 when that cannot be told.
  std::uint64_t RecordingBytesPerSecond() const;
  // From now on each recording begins up to `seconds` before it was started (0: at its start);
  // returns the seconds kept, fewer when they do not fit in memory, 0 when none can be.
  unsigned KeepSecondsBeforeRecordings(unsigned seconds);
  // The seconds that KeepSecondsBeforeRecordings can keep at the current picture and compression.
  unsigned SecondsThatFitBeforeRecordings() const;
  // Counts the recordings started, so that their owner can tell its own from a later one.
  unsigned GetSequenceNumber() const { return sequenceNumber_; }
  // The newest frame as a BMP file in place of `fileName`: the old file is replaced only by a
  // whole new one and stays as it was on failure. Hands back the file as written, for the
  // comparison that reads it back at once, or why none was saved.
  SavedFrame SaveFrame(const char* fileName);
  // Marks over the live video (capSetChangeOverlay); null removes them.
  void ShowChangeOverlay(const BYTE* marks, int width, int height);
  std::int16_t GetVideoWidth() const;
  std::int16_t GetVideoHeight() const;
  const CAPDRIVERCAPS& GetDriverCaps() const { return driverCaps_; }
  CVideoHostDialog& GetHostWindow() { return hostWindow_; }
  void Shutdown();

  // Read by the tests and by whatever starts a recording.
  const CAPTUREPARMS& GetSequenceParameters() const { return sequenceParameters_; }
  const CaptureDriverEntry& GetDriverEntry(int position) const { return drivers_[position]; }
  std::int16_t GetSelectedDriver() const { return selectedDriver_; }
  std::int16_t GetFrameRate() const { return frameRate_; }
  HWND GetCaptureWindow() const { return captureWindow_; }
  bool IsRecording() const { return recording_; }
  void SetRecording(bool recording) { recording_ = recording; }

 private:
  CAPTUREPARMS sequenceParameters_{};
  CAPDRIVERCAPS driverCaps_{};
  CAPSTATUS captureStatus_{};
  HWND captureWindow_ = nullptr;
  CaptureDriverEntry drivers_[kDriverCount];
  std::int16_t selectedDriver_ = 0;
  CVideoHostDialog hostWindow_;
  std::int16_t frameRate_ = 0;
  bool recording_ = false;
  unsigned sequenceNumber_ = 0;
};

// The plain words for why a recording did not start or ended before its time ("the disk is
// full"); null for one that runs, was stopped or reached its time limit.
const char* SequenceProblem(DWORD sequenceReturn);
// The same with the framework's own words after it, in brackets, where it gave some.
std::string SequenceProblemWords(DWORD sequenceReturn, const CAPSEQUENCENOTES& notes);
// Why a recording made with sound asked has none, or less than its pictures; empty when its
// sound is whole.
std::string SequenceSoundProblem(const CAPSTATUS& status, const CAPSEQUENCENOTES& notes);

// The program's one capture wrapper.
extern CVideoCapture videoCapture;
