#pragma once
// The capture service: capCreateCaptureWindowA makes a capture window inside a parent window,
// and one operation per capture message drives it. Every operation on a handle that names no
// existing capture window does nothing and answers 0.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/WindowsTypes.h"
#include "platform/capture/CaptureDriver.h"
#include "platform/capture/CaptureRecords.h"

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;

HWND capCreateCaptureWindowA(const char* windowName, DWORD style, int x, int y, int width, int height,
                             HWND parent, int id);

LRESULT capDriverConnect(HWND window, int driverIndex);
LRESULT capDriverDisconnect(HWND window);
LRESULT capDriverGetName(HWND window, char* name, int size);
LRESULT capDriverGetVersion(HWND window, char* version, int size);
LRESULT capDriverGetCaps(HWND window, CAPDRIVERCAPS* caps, UINT size);
LRESULT capGetStatus(HWND window, CAPSTATUS* status, UINT size);
LRESULT capGetSequenceNotes(HWND window, CAPSEQUENCENOTES* notes, UINT size);
LRESULT capPreviewRate(HWND window, UINT milliseconds);
LRESULT capPreview(HWND window, BOOL on);
LRESULT capOverlay(HWND window, BOOL on);
LRESULT capDlgVideoFormat(HWND window);
LRESULT capDlgVideoSource(HWND window);
LRESULT capDlgVideoDisplay(HWND window);
LRESULT capDlgVideoCompression(HWND window);
LRESULT capCaptureGetSetup(HWND window, CAPTUREPARMS* parameters, UINT size);
LRESULT capCaptureSetSetup(HWND window, const CAPTUREPARMS* parameters, UINT size);
LRESULT capFileSaveDIB(HWND window, const char* fileName);
// Names the file that the next sequence records into; FALSE for no name.
LRESULT capFileSetCaptureFile(HWND window, const char* fileName);
// Starts recording the live video, with sound when fCaptureAudio is set, into the capture
// file as an AVI file. It runs in the background until WM_CAP_STOP, the time limit
// (fLimitEnabled, wTimeLimit seconds), the driver's disconnection or the window's end, each
// of which completes the file. FALSE, with no file left, when it cannot start.
LRESULT capCaptureSequence(HWND window);
LRESULT capCaptureStop(HWND window);
// From now on the capture window keeps the last `seconds` (at most 10) of its driver's video,
// and of sound when the sequence parameters ask for it, so that each sequence begins that long
// before capCaptureSequence, or where the one before ended when that is later; 0 ends the
// keeping, after a running sequence. Returns the seconds kept: fewer when they do not fit in
// 256 MB at the current picture and compression, 0 when nothing can be kept.
LRESULT capSetSequenceLead(HWND window, UINT seconds);
LRESULT capSetCallbackOnVideoStream(HWND window, void* callback);

// What the detector saw, drawn over the live video until the next call: `marks` holds width *
// height bytes, row by row from the top, each kNoMark, kChangedMark or kOutlineMark. Null
// marks, or a size that is not the video's, draw nothing.
constexpr BYTE kNoMark = 0;
constexpr BYTE kChangedMark = 1;
constexpr BYTE kOutlineMark = 2;
LRESULT capSetChangeOverlay(HWND window, const BYTE* marks, int width, int height);

namespace capture {

// What a second of a sequence started now in this capture window would take at most, by its
// driver's picture, its compression and its sequence parameters; 0 when it cannot tell.
std::uint64_t SequenceBytesPerSecond(HWND window);

// The seconds that capSetSequenceLead can keep now; 0 without a driver's picture.
unsigned SequenceLeadSecondsThatFit(HWND window);

// WM_CAP_FILE_SAVEDIB that hands back the file as written, for a reader that would read it
// back at once: null when no frame was saved; then `error`, when given, receives 0 for no
// picture, else the errno of the failed write. A file of that name stays as it was on failure.
std::shared_ptr<const SavedFrameFile> SaveDIBKeepingIt(HWND window, const char* fileName, int* error = nullptr);

// Tests replace the machine's drivers with their own (a null list returns to the real ones)
// and watch every message that reaches a capture window: (message, wParam, lParam).
using DriverList = std::vector<std::unique_ptr<CaptureDriver>>;
void SetDriversForTesting(std::function<DriverList()> makeDrivers);
using MessageObserver = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
void SetMessageObserver(MessageObserver observer);

}  // namespace capture
