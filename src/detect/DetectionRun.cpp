// The detection run's steps: START, the step of every tick, STOP and the statistics texts.
#include "detect/DetectionRun.h"

#include <cstdio>

#include "area/AreaMask.h"
#include "capture/VideoCapture.h"
#include "detect/ChangeMeasurement.h"
#include "detect/ChangeOverlay.h"
#include "detect/RunFailures.h"
#include "platform/files/File.h"
#include "platform/files/FileOperations.h"
#include "platform/sound/PlaySound.h"
#include "platform/ui/String.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"

DetectionRun detectionRun;

namespace detection {

namespace {

// The 16-bit counters wrap from 32767 to -32768.
void Increment(std::int16_t& counter) { counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + 1u); }

// A mask of another size than the video has no cell that a test could walk.
bool AreaCanBeTested() {
  return CountSelectedCells() != 0 && areaMask.width == videoCapture.GetVideoWidth() &&
         areaMask.height == videoCapture.GetVideoHeight();
}

bool AnyActionChosen(const DetectorSettings& s) {
  return s.recordAvi || s.takePicture || s.playSound || s.executeProgram || s.createProtocol;
}

bool CreateEmptyProtocolFile(const DetectorSettings& s) {
  CFile protocol;
  if (!protocol.Open(s.protocolFileName, CFile::modeCreate | CFile::modeWrite)) return false;
  protocol.Close();
  return true;
}

bool TestIsDue(const DetectionRun& run, const DetectorSettings& s) {
  const std::int32_t interval = static_cast<std::int32_t>(s.testIntervalSeconds) * kTicksPerSecond;
  return (s.oftenAsPossible && run.cooldownTicks == 0) ||
         (s.untilFirstDetection && run.detectedCount == 0 && run.tickCount >= interval) ||
         (s.testEvery && run.tickCount >= interval);
}

// The recording lasts its length: the capture service's time limit ends it there, to the
// frame. A countdown that comes first waits for that a little; one that comes after a
// recording that ended early (a full disk, STOP AVI RECORD) ends when its time is up.
void CountDownRecording(DetectionRun& run, const DetectorSettings& s) {
  if (!run.recording) return;
  ++run.recordingTicks;
  const std::int32_t length = static_cast<std::int32_t>(s.aviLengthSeconds) * kTicksPerSecond;
  if (run.recordingTicks < length) return;
  if (run.recordingTicks < length + kRecordingGraceTicks && videoCapture.RecordingRuns()) return;
  run.recordingTicks = 0;
  videoCapture.StopRecording();
  run.recording = false;
}

// pre_event_seconds: a run that records keeps that many seconds, or as many as fit in memory,
// for each detection's recording to begin with.
void KeepSecondsBeforeDetections(const DetectorSettings& s) {
  const int asked = detectorOptions.preEventSeconds;
  if (!s.recordAvi || asked <= 0) return;
  const unsigned kept = videoCapture.KeepSecondsBeforeRecordings(static_cast<unsigned>(asked));
  if (kept < static_cast<unsigned>(asked)) {
    std::fprintf(stderr,
                 "quorvane: pre_event_seconds = %d: %u s can be kept before each recording (what fits in 256 MB at "
                 "the current picture and compression)\n",
                 asked, kept);
  }
}

// The comparison with the detector options. A light change that kept a test from being a
// detection is told once, at the first test of such a stretch.
float CompareWithOptions(DetectionRun& run, const DetectorSettings& s, const capture::SavedFrameFile* current) {
  const auto areaChangePercent = static_cast<float>(s.areaChangePercent);
  const ChangeMeasurement measured =
      changeMeter.Measure(detectorOptions, areaMask, static_cast<BYTE>(s.colorDiffThreshold), areaChangePercent,
                          run.referenceFile.get(), current);
  if (detectorOptions.showChanges) changeOverlay.Show(changeMeter.ChangedRuns());
  const bool ignored = measured.lightCorrected && measured.uncorrectedDifference > areaChangePercent &&
                       !(measured.difference > areaChangePercent);
  if (ignored && !run.lightIgnored) ProtocolLightIgnored(s, measured.lightPercent);
  run.lightIgnored = ignored;
  return measured.difference;
}

// minimum_tests: a detection needs that many tests in a row above the threshold.
bool DetectionDue(DetectionRun& run, const DetectorSettings& s) {
  if (!(run.lastDifference > static_cast<float>(s.areaChangePercent))) {
    run.testsAboveInARow = 0;
    return false;
  }
  if (++run.testsAboveInARow < detectorOptions.minimumTests) return false;
  run.testsAboveInARow = 0;
  return true;
}

}  // namespace

Statistics StatisticsOf(const DetectionRun& run) {
  return {FormatString("DIFFERENCE: %3.2f %%", static_cast<double>(run.lastDifference)),
          FormatString("DETECTED: %3d", run.detectedCount), FormatString("TESTED: %3d", run.testedCount)};
}

const char* StartRun(DetectionRun& run, const DetectorSettings& s) {
  LoadAreaMask();
  if (!AreaCanBeTested()) return "Select an area for testing !";
  if (!AnyActionChosen(s)) return "Not all needed choices are made !";
  run.tickCount = 0;
  run.recordingTicks = 0;
  if (s.createProtocol && !CreateEmptyProtocolFile(s)) return "Can't create protocol file !";
  run.detectedCount = 0;
  run.testedCount = 0;
  run.recording = false;
  run.testsAboveInARow = 0;
  run.lightIgnored = false;
  run.heldBySound = false;
  run.endsAfterSound = false;
  ResetAlarmActions();
  run.referenceFile = videoCapture.SaveFrame("START.BMP").file;
  // A reference that cannot be taken is none: an older START.BMP is never compared as if new.
  if (!run.referenceFile) files::Delete("START.BMP");
  if (detectorOptions.showChanges) changeOverlay.Begin(areaMask);
  KeepSecondsBeforeDetections(s);
  run.active = true;
  return nullptr;
}

TickOutcome TickRun(DetectionRun& run, const DetectorSettings& s) {
  TickOutcome outcome;
  if (!run.active) return outcome;
  if (run.heldBySound) {
    if (SoundIsPlaying()) return outcome;
    run.heldBySound = false;
    outcome.endsRun = run.endsAfterSound;
    if (outcome.endsRun) return outcome;
  }
  ++run.tickCount;
  CountDownRecording(run, s);
  if (run.cooldownTicks > 0) --run.cooldownTicks;
  if (!TestIsDue(run, s)) return outcome;

  outcome.tested = true;
  Increment(run.testedCount);
  run.tickCount = 0;
  if (run.recording) {
    run.lastDifference = 0.0f;
    return outcome;
  }
  outcome.compared = true;
  // An AKT.BMP that could not be written may be an old one: it is not compared, and the
  // reference stays for the next test that can write.
  const SavedFrame current = videoCapture.SaveFrame("AKT.BMP");
  if (!current) {
    run.lastDifference = -1.0f;
    TellRunFailure(RunFailure::kSnapshot, std::string("AKT.BMP cannot be written (") + current.problem +
                                              "): the tests show -1.00 until it can");
    return outcome;
  }
  run.lastDifference = CompareWithOptions(run, s, current.file.get());
  if (s.checkAgainstPrevious && files::Delete("START.BMP") && files::Rename("AKT.BMP", "START.BMP")) {
    run.referenceFile = current.file;
  }

  if (!DetectionDue(run, s)) return outcome;
  outcome.detected = true;
  if (s.oftenAsPossible) run.cooldownTicks = kCooldownTicks;
  Increment(run.detectedCount);
  outcome.alarms = RaiseAlarms(run, s);
  outcome.recordingStarted = outcome.alarms.recording.outcome == AlarmOutcome::kDone;
  if (s.untilFirstDetection) {
    // The recording this detection started runs on to its length, which the capture service's
    // time limit ends: the run's own stop must not cut the alarm short.
    run.recording = false;
    outcome.endsRun = true;
  }
  return outcome;
}

AlarmReport RaiseAlarms(DetectionRun& run, const DetectorSettings& s) {
  const AlarmReport report = PerformAlarmActions(run, s);
  if (report.recording.outcome == AlarmOutcome::kDone) {
    run.recording = true;
    run.recordingTicks = 0;
  }
  return report;
}

bool SoundAlarm(DetectionRun& run, const DetectorSettings& s, bool ends) {
  if (!s.playSound) return ends;
  // Not a waiting call: the window must hear a close request while the sound plays.
  const DWORD flags = s.playInLoop ? SND_FILENAME | SND_LOOP | SND_ASYNC : SND_FILENAME | SND_ASYNC;
  run.heldBySound = PlaySoundA(s.soundFileName, nullptr, flags) && !s.playInLoop;
  run.endsAfterSound = ends && run.heldBySound;
  return ends && !run.heldBySound;
}

void StopRun(DetectionRun& run) {
  if (run.recording) videoCapture.StopRecording();
  videoCapture.KeepSecondsBeforeRecordings(0);
  run.active = false;
  changeOverlay.End();
  run.referenceFile.reset();
  run.heldBySound = false;
  run.endsAfterSound = false;
  PlaySoundA(nullptr, nullptr, 0);
  run.detectedCount = 0;
  run.testedCount = 0;
  run.lastDifference = 0.0f;
}

}  // namespace detection
