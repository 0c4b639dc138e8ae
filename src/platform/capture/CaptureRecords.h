#pragma once
// Records and message numbers of the capture service, as the capture window understands them.

#include "platform/WindowsTypes.h"

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_CAP_START = WM_USER;
constexpr UINT WM_CAP_SET_CALLBACK_VIDEOSTREAM = WM_CAP_START + 6;
constexpr UINT WM_CAP_DRIVER_CONNECT = WM_CAP_START + 10;
constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_CAP_START + 11;
constexpr UINT WM_CAP_DRIVER_GET_NAME = WM_CAP_START + 12;
constexpr UINT WM_CAP_DRIVER_GET_VERSION = WM_CAP_START + 13;
constexpr UINT WM_CAP_DRIVER_GET_CAPS = WM_CAP_START + 14;
constexpr UINT WM_CAP_FILE_SET_CAPTURE_FILE = WM_CAP_START + 20;
constexpr UINT WM_CAP_FILE_SAVEDIB = WM_CAP_START + 25;
constexpr UINT WM_CAP_DLG_VIDEOFORMAT = WM_CAP_START + 41;
constexpr UINT WM_CAP_DLG_VIDEOSOURCE = WM_CAP_START + 42;
constexpr UINT WM_CAP_DLG_VIDEODISPLAY = WM_CAP_START + 43;
constexpr UINT WM_CAP_DLG_VIDEOCOMPRESSION = WM_CAP_START + 46;
constexpr UINT WM_CAP_SET_PREVIEW = WM_CAP_START + 50;
constexpr UINT WM_CAP_SET_OVERLAY = WM_CAP_START + 51;
constexpr UINT WM_CAP_SET_PREVIEWRATE = WM_CAP_START + 52;
constexpr UINT WM_CAP_GET_STATUS = WM_CAP_START + 54;
constexpr UINT WM_CAP_SEQUENCE = WM_CAP_START + 62;
constexpr UINT WM_CAP_SET_SEQUENCE_SETUP = WM_CAP_START + 64;
constexpr UINT WM_CAP_GET_SEQUENCE_SETUP = WM_CAP_START + 65;
constexpr UINT WM_CAP_STOP = WM_CAP_START + 68;
// Quorvane's own: the detector's changed pixels and area outline drawn over the live video,
// and what CAPSTATUS cannot say of a sequence.
constexpr UINT WM_CAP_SET_CHANGE_OVERLAY = WM_CAP_START + 200;
constexpr UINT WM_CAP_GET_SEQUENCE_NOTES = WM_CAP_START + 201;
constexpr UINT WM_CAP_SET_SEQUENCE_LEAD = WM_CAP_START + 202;

// CAPSTATUS.dwReturn of the capture window: why its last sequence did not start, or how it
// ended; kRunning while one runs and before the first.
enum class SequenceReturn : DWORD {
  kRunning = 0,
  kStopped,        // by WM_CAP_STOP, the driver's disconnection or the window's end
  kTimeLimit,
  kDiskFull,
  kFileTooLarge,   // the file cannot grow any more
  kWriteFailed,
  kCameraStopped,  // no picture came from the camera for a while
  kCannotCreate,   // the capture file cannot be written
  kNoPicture,      // no driver, or the driver has delivered no picture
  kUnsupported,    // a picture size or rate that the file cannot hold
  kCompressionFailed,  // the compressor failed on the pictures
};

struct CAPDRIVERCAPS {
  UINT wDeviceIndex = 0;
  BOOL fHasOverlay = FALSE;
  BOOL fHasDlgVideoSource = FALSE;
  BOOL fHasDlgVideoFormat = FALSE;
  BOOL fHasDlgVideoDisplay = FALSE;
  BOOL fCaptureInitialized = FALSE;
  BOOL fDriverSuppliesPalettes = FALSE;
};

struct CAPSTATUS {
  UINT uiImageWidth = 0;
  UINT uiImageHeight = 0;
  BOOL fLiveWindow = FALSE;
  BOOL fOverlayWindow = FALSE;
  BOOL fScale = FALSE;
  POINT ptScroll;
  BOOL fUsingDefaultPalette = FALSE;
  BOOL fAudioHardware = FALSE;  // the running or the last sequence records sound
  BOOL fCapFileExists = FALSE;
  DWORD dwCurrentVideoFrame = 0;
  DWORD dwCurrentVideoFramesDropped = 0;
  DWORD dwCurrentWaveSamples = 0;
  DWORD dwCurrentTimeElapsedMS = 0;
  BOOL fCapturingNow = FALSE;
  DWORD dwReturn = 0;  // a SequenceReturn
  UINT wNumVideoAllocated = 0;
  UINT wNumAudioAllocated = 0;
};

// What the service knows of the running or the last sequence beyond CAPSTATUS, in words for
// the user: each text ends with a NUL, and is empty when there is nothing to say.
struct CAPSEQUENCENOTES {
  BOOL fSoundCut = FALSE;          // its sound failed or ended before its pictures
  DWORD dwSoundMilliseconds = 0;   // of sound in the file
  char szSoundProblem[256] = {};   // why it has no sound, or why its sound was cut
  char szProblem[256] = {};        // the framework's words on a failure that ended it
  DWORD dwLeadMilliseconds = 0;    // how long before it was asked for its file begins
};

struct CAPTUREPARMS {
  DWORD dwRequestMicroSecPerFrame = 66667;  // 15 frames per second
  BOOL fMakeUserHitOKToCapture = FALSE;
  UINT wPercentDropForError = 10;
  BOOL fYield = FALSE;
  DWORD dwIndexSize = 34952;
  UINT wChunkGranularity = 0;
  BOOL fUsingDOSMemory = FALSE;
  UINT wNumVideoRequested = 10;
  BOOL fCaptureAudio = TRUE;
  UINT wNumAudioRequested = 4;
  UINT vKeyAbort = 0x1B;  // Escape
  BOOL fAbortLeftMouse = TRUE;
  BOOL fAbortRightMouse = TRUE;
  BOOL fLimitEnabled = FALSE;
  UINT wTimeLimit = 0;
  BOOL fMCIControl = FALSE;
  BOOL fStepMCIDevice = FALSE;
  DWORD dwMCIStartTime = 0;
  DWORD dwMCIStopTime = 0;
  BOOL fStepCaptureAt2x = FALSE;
  UINT wStepCaptureAverageFrames = 5;
  DWORD dwAudioBufferSize = 0;
  BOOL fDisableWriteCache = FALSE;
  UINT AVStreamMaster = 0;
};
