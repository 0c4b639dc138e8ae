#pragma once
// The options that outlive a run of the program: those of the motion detector and those of
// the main window stored with them. Flags are 0 or 1, numbers signed 16-bit, names
// NUL-terminated in 200-character buffers. The member initialisers are the defaults.

#include <cstdint>

#include "platform/WindowsTypes.h"
#include "settings/NameBuffer.h"

struct DetectorSettings {
  BYTE untilFirstDetection = 0;
  BYTE testEvery = 1;
  std::int16_t testIntervalSeconds = 30;
  BYTE oftenAsPossible = 0;
  BYTE recordAvi = 0;
  BYTE onlyOneAvi = 1;
  BYTE newAviEachDetection = 0;
  std::int16_t aviLengthSeconds = 10;
  char motionAviFileName[kNameBufferSize] = "MOVE_.AVI";
  BYTE takePicture = 0;
  BYTE onlyOnePicture = 0;
  BYTE newPictureEachDetection = 1;
  char motionPictureFileName[kNameBufferSize] = "MOVE_.BMP";
  BYTE playSound = 0;
  BYTE playInLoop = 0;
  char soundFileName[kNameBufferSize] = "ALARM1.WAV";
  BYTE executeProgram = 0;
  BYTE executeOnce = 1;
  BYTE executeEachDetection = 0;
  char programFileName[kNameBufferSize] = " ";
  BYTE createProtocol = 0;
  char protocolFileName[kNameBufferSize] = "CAM_PROT.TXT";
  BYTE checkAgainstStart = 1;
  BYTE checkAgainstPrevious = 0;
  std::int16_t areaChangePercent = 60;
  std::int16_t colorDiffThreshold = 10;
};

struct CaptureOptions {
  static constexpr std::int16_t frameRateMax = 60;

  BYTE aviWithAudio = 1;
  std::int16_t frameRate = 20;  // frames per second, 1 to frameRateMax where it is used
  char aviFileName[kNameBufferSize] = "TEST.AVI";
  char pictureFileName[kNameBufferSize] = "TEST.BMP";
};

extern DetectorSettings detectorSettings;
extern CaptureOptions captureOptions;
