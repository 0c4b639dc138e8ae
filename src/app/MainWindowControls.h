#pragma once
// The control numbers of the main window (res/dialogs/102.txt) and the lists of controls that
// the detection run and the recording switch together.

#include <array>

namespace main_window {

enum ControlNumber : int {
  kQuit = 1,
  kVideoRun = 1000,
  kVideoHalt = 1001,
  kVideoSource = 1002,
  kVideoFormat = 1003,
  kVideoDisplay = 1004,
  kVideoCompression = 1005,
  kShowVideoWindow = 1006,
  kHideVideoWindow = 1007,
  kFrameRateUpDown = 1008,
  kFrameRateText = 1009,
  kStartAviRecord = 1010,
  kStopAviRecord = 1011,
  kAviFileText = 1012,
  kSelectAviFile = 1013,
  kTakePicture = 1014,
  kSelectPictureFile = 1015,
  kPictureFileText = 1016,
  kStartDetection = 1040,
  kStopDetection = 1041,
  kAdjust = 1042,
  kViewPicture = 1056,
  kDifferenceText = 1058,
  kAviWithAudio = 1059,
  kAbout = 1063,
  kDetectionsText = 1064,
  kTestsText = 1065,
};

// Enabled exactly when the driver offers that dialog.
inline constexpr std::array kDeviceDialogButtons = {kVideoSource, kVideoFormat, kVideoDisplay};

// What START and START AVI RECORD disable besides the device dialogs, so that neither the
// settings nor the mask nor the capture change under a run or a recording; STOP and STOP AVI
// RECORD enable them again.
inline constexpr std::array kHeldDuringARun = {
    kStartDetection, kAbout, kAdjust, kVideoCompression, kFrameRateUpDown, kStartAviRecord,
    kSelectAviFile, kAviWithAudio, kTakePicture, kSelectPictureFile, kViewPicture,
};

}  // namespace main_window
