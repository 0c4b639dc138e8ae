// The alarm actions of a detection: picture, recording, program, protocol line.
#include "detect/AlarmActions.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "detect/RunFailures.h"
#include "detect/StorageRetention.h"
#include "platform/files/AppendFile.h"
#include "platform/files/FileOperations.h"
#include "platform/files/ProgramStart.h"
#include "platform/ui/String.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"

namespace {

// Belongs to the run: reset at START.
struct AlarmState {
  bool firstDetectionDone = false;
  unsigned lastPictureNumber = 0;
  unsigned lastRecordingNumber = 0;
  unsigned lostProtocolLines = 0;  // not written since the last line that was
};
AlarmState alarmState;

// The recording of a detection, until its end is told; it outlives the run.
struct FollowedRecording {
  bool following = false;
  unsigned sequence = 0;  // the capture wrapper's number of it
  std::string fileName;
  std::uint32_t lengthMilliseconds = 0;  // what it was to last, the seconds before the detection included
  bool soundAsked = false;
};
FollowedRecording followed;

// Whole seconds as "3", others as "3.6".
std::string SecondsText(std::uint32_t milliseconds) {
  const std::string text = FormatString("%.1f", milliseconds / 1000.0);
  return text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0 ? text.substr(0, text.size() - 2) : text;
}

// Of a recording with sound asked: nothing when its sound is whole, else how much it has and why.
std::string SoundOutcome(const CAPSTATUS& status, const CAPSEQUENCENOTES& notes) {
  const std::string why = SequenceSoundProblem(status, notes);
  if (why.empty()) return {};
  if (!status.fAudioHardware) return "; no sound: " + why;
  return FormatString("; sound %.1f s: ", notes.dwSoundMilliseconds / 1000.0) + why;
}

// The next numbered name that nothing has yet, taken at once by an empty file, so that no
// earlier file is overwritten and no link is followed; the picture or the recording is then
// written into it. A name that cannot be made at all (a missing folder) is returned as it is,
// for the action to fail on.
std::string NextFreeName(const char* fileName, unsigned& lastNumber) {
  std::string name;
  do {
    name = NumberedFileName(fileName, ++lastNumber);
  } while (files::CreateNewFile(name.c_str()) == files::NewFile::kNameTaken);
  return name;
}

// Once a numbered file's name is taken, before the file is written: the oldest numbered files go
// as the storage limits ask, each told in the protocol; the numbers of the run go on upwards.
void KeepStorageLimits(const DetectorSettings& s, const std::string& newFile) {
  const StorageLimits limits{detectorOptions.keepMegabytes, detectorOptions.keepDays};
  const std::string running = followed.following ? followed.fileName : std::string();
  for (const StorageDeletion& deletion : EnforceStorageLimits({s.motionAviFileName, s.motionPictureFileName}, limits,
                                                              {running, newFile}, std::time(nullptr))) {
    if (s.createProtocol) {
      AppendProtocolLine(s, ProtocolTime() + "  DELETED: " + deletion.fileName + " (" + deletion.why + ")\n");
    }
  }
}

AlarmAction TakePicture(const DetectorSettings& s, bool firstDetection) {
  if (!s.takePicture) return {};
  std::string name;
  if (s.newPictureEachDetection) {
    name = NextFreeName(s.motionPictureFileName, alarmState.lastPictureNumber);
    KeepStorageLimits(s, name);
  }
  else if (firstDetection) name = s.motionPictureFileName;
  else return {};
  const char* problem = videoCapture.SaveFrame(name.c_str()).problem;
  if (problem == nullptr) return {AlarmOutcome::kDone, name, {}, {}};
  if (s.newPictureEachDetection) files::Delete(name.c_str());  // the empty file that held the name
  TellRunFailure(RunFailure::kPicture, "the picture \"" + name + "\" of a detection is not saved: " + problem);
  return {AlarmOutcome::kFailed, name, problem, {}};
}

AlarmAction StartRecording(const DetectionRun& run, const DetectorSettings& s, bool firstDetection) {
  if (!s.recordAvi || run.recording) return {};
  std::string name;
  if (s.newAviEachDetection) {
    name = NextFreeName(s.motionAviFileName, alarmState.lastRecordingNumber);
    KeepStorageLimits(s, name);
  } else if (firstDetection) {
    name = s.motionAviFileName;
  } else {
    return {};
  }
  // The service's own limit ends it also when the run stops before its countdown does.
  const std::int16_t limit = std::max<std::int16_t>(s.aviLengthSeconds, 1);
  FollowAlarmRecording(s);
  if (!videoCapture.SetCaptureFile(name.c_str()) || !videoCapture.StartSequence(limit)) {
    if (s.newAviEachDetection) files::Delete(name.c_str());  // the empty file that held the name
    TellRunFailure(RunFailure::kRecording, "the recording \"" + name + "\" of a detection did not start");
    return {AlarmOutcome::kFailed, name, {}, {}};
  }
  CAPSEQUENCENOTES notes;  // no lead when they cannot be read
  videoCapture.GetSequenceNotes(notes);
  const std::uint32_t lead = (notes.dwLeadMilliseconds + 50) / 100 * 100;
  followed = {true, videoCapture.GetSequenceNumber(), name, static_cast<std::uint32_t>(limit) * 1000 + lead,
              videoCapture.GetSequenceParameters().fCaptureAudio != FALSE};
  return {AlarmOutcome::kDone, name, {}, lead > 0 ? "from " + SecondsText(lead) + " s before" : std::string()};
}

AlarmAction StartProgram(const DetectorSettings& s, bool firstDetection) {
  if (!s.executeProgram || (!s.executeEachDetection && !firstDetection)) return {};
  AlarmAction action{AlarmOutcome::kFailed, s.programFileName, {}, {}};
  switch (files::StartProgram(s.programFileName)) {
    case files::ProgramStart::kStarted:
      return {AlarmOutcome::kDone, s.programFileName, {}, {}};
    case files::ProgramStart::kTooManyRunning:
      action.reason = FormatString("%d started programs still run", files::kMaxRunningPrograms);
      break;
    case files::ProgramStart::kNoProgram:
      break;
  }
  TellRunFailure(RunFailure::kProgram, "the program \"" + action.fileName + "\" of a detection did not start" +
                                           (action.reason.empty() ? "" : ": " + action.reason));
  return action;
}

std::string Describe(const AlarmAction& action, const char* done, const char* failed) {
  switch (action.outcome) {
    case AlarmOutcome::kDone:
      if (done != nullptr) return done;
      return action.detail.empty() ? action.fileName : action.fileName + " (" + action.detail + ")";
    case AlarmOutcome::kFailed:
      return action.reason.empty() ? failed : std::string(failed) + " (" + action.reason + ")";
    case AlarmOutcome::kNotDue:
      break;
  }
  return "-";
}

}  // namespace

// A line that cannot be written is counted, and the next one that can be says how many were
// lost, so that the protocol never looks complete when it is not.
bool AppendProtocolLine(const DetectorSettings& s, const std::string& line) {
  std::string text = line;
  if (alarmState.lostProtocolLines > 0) {
    text = FormatString("%s  LOST: %u protocol lines could not be written\n", ProtocolTime().c_str(),
                        alarmState.lostProtocolLines) + line;
  }
  if (files::AppendToFile(s.protocolFileName, text)) {
    alarmState.lostProtocolLines = 0;
    return true;
  }
  ++alarmState.lostProtocolLines;
  TellRunFailure(RunFailure::kProtocol, std::string("the protocol file \"") + s.protocolFileName +
                                            "\" cannot be written: its lines are lost until it can");
  return false;
}

std::string ProtocolTime() {
  const std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
  return when;
}

std::string NumberedFileName(const std::string& fileName, unsigned number) {
  const std::size_t nameStart = fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1;
  std::size_t dot = fileName.rfind('.');
  // A dot that starts the name (".alarm") begins no extension.
  if (dot == std::string::npos || dot <= nameStart) dot = fileName.size();
  return fileName.substr(0, dot) + std::to_string(number) + fileName.substr(dot);
}

std::string ProtocolLine(const DetectionRun& run, const DetectorSettings& settings, const AlarmReport& report) {
  const std::string when = ProtocolTime();
  return FormatString("%s  DETECTED: %d  TESTED: %d  DIFFERENCE: %.2f %%  THRESHOLD: %d %%  ", when.c_str(),
                      run.detectedCount, run.testedCount, static_cast<double>(run.lastDifference),
                      settings.areaChangePercent) +
         "PICTURE: " + Describe(report.picture, nullptr, "failed") +
         "  AVI: " + Describe(report.recording, nullptr, "failed") +
         "  PROGRAM: " + Describe(report.program, "started", "not started") + "\n";
}

void ProtocolLightIgnored(const DetectorSettings& settings, int percent) {
  if (!settings.createProtocol) return;
  AppendProtocolLine(settings, ProtocolTime() + FormatString("  LIGHT: %+d %% ignored\n", percent));
}

AlarmReport PerformAlarmActions(const DetectionRun& run, const DetectorSettings& settings) {
  const bool firstDetection = !alarmState.firstDetectionDone;
  alarmState.firstDetectionDone = true;
  AlarmReport report;
  report.picture = TakePicture(settings, firstDetection);
  report.recording = StartRecording(run, settings, firstDetection);
  report.program = StartProgram(settings, firstDetection);
  if (settings.createProtocol) {
    report.protocolWritten = AppendProtocolLine(settings, ProtocolLine(run, settings, report));
  }
  return report;
}

void ResetAlarmActions() {
  alarmState = AlarmState{};
  ForgetRunFailures();
}

// A recording that a later one replaced can no longer be asked about, and is not told.
void FollowAlarmRecording(const DetectorSettings& s) {
  if (!followed.following) return;
  CAPSTATUS status;
  if (videoCapture.GetSequenceNumber() == followed.sequence && videoCapture.GetSequenceStatus(status)) {
    if (status.fCapturingNow) return;
    followed.following = false;
    if (!s.createProtocol) return;
    // Once the file is complete, the elapsed time is the file's length.
    std::string outcome = FormatString("%.1f s of ", status.dwCurrentTimeElapsedMS / 1000.0) +
                          SecondsText(followed.lengthMilliseconds) + " s";
    CAPSEQUENCENOTES notes;  // empty when it cannot be read
    const bool noted = videoCapture.GetSequenceNotes(notes);
    const std::string problem = SequenceProblemWords(status.dwReturn, notes);
    if (!problem.empty()) outcome += ": " + problem;
    else if (status.dwReturn == static_cast<DWORD>(SequenceReturn::kStopped)) outcome += ": stopped";
    if (noted && followed.soundAsked) outcome += SoundOutcome(status, notes);
    AppendProtocolLine(s, ProtocolTime() + "  AVI: " + followed.fileName + " (" + outcome + ")\n");
    return;
  }
  followed.following = false;
}
