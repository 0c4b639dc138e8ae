#include "settings/SettingsFile.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/Archive.h"
#include "platform/files/FileOperations.h"
#include "platform/files/ReplacingFile.h"
#include "settings/DetectorSettings.h"

DetectorSettings detectorSettings;
CaptureOptions captureOptions;

namespace {

constexpr char kSettingsFileName[] = "QRVN.INI";

// The 30 fields in file order; `field` reads or writes one and says whether that worked, and
// the first failure ends the walk. Flags are stored in 4 bytes, numbers in 2, names as
// length-prefixed strings.
template <typename FieldAccess>
bool ForEachField(FieldAccess& field) {
  CaptureOptions& c = captureOptions;
  DetectorSettings& d = detectorSettings;
  return field.Flag(c.aviWithAudio) && field.Number(c.frameRate) && field.Name(c.aviFileName) &&
         field.Name(c.pictureFileName) &&
         field.Flag(d.untilFirstDetection) && field.Flag(d.testEvery) &&
         field.Number(d.testIntervalSeconds) && field.Flag(d.oftenAsPossible) &&
         field.Flag(d.recordAvi) && field.Flag(d.onlyOneAvi) && field.Flag(d.newAviEachDetection) &&
         field.Number(d.aviLengthSeconds) && field.Name(d.motionAviFileName) &&
         field.Flag(d.takePicture) && field.Flag(d.onlyOnePicture) &&
         field.Flag(d.newPictureEachDetection) && field.Name(d.motionPictureFileName) &&
         field.Flag(d.playSound) && field.Flag(d.playInLoop) && field.Name(d.soundFileName) &&
         field.Flag(d.executeProgram) && field.Flag(d.executeOnce) &&
         field.Flag(d.executeEachDetection) && field.Name(d.programFileName) &&
         field.Flag(d.createProtocol) && field.Name(d.protocolFileName) &&
         field.Flag(d.checkAgainstStart) && field.Flag(d.checkAgainstPrevious) &&
         field.Number(d.areaChangePercent) && field.Number(d.colorDiffThreshold);
}

// Each field takes the file's value as soon as it has been read.
struct FieldReader {
  CArchive& archive;

  bool Flag(BYTE& flag) {
    std::int32_t value;
    if (!archive.ReadInt32(value)) return false;
    flag = value != 0 ? 1 : 0;
    return true;
  }
  bool Number(std::int16_t& number) { return archive.ReadInt16(number); }
  bool Name(char (&name)[kNameBufferSize]) {
    std::string text;
    if (!archive.ReadString(text, kNameLengthMax)) return false;
    CopyName(name, text);
    return true;
  }
};

struct FieldWriter {
  CArchive& archive;

  bool Flag(const BYTE& flag) { return archive.WriteInt32(flag != 0 ? 1 : 0); }
  bool Number(const std::int16_t& number) { return archive.WriteInt16(number); }
  bool Name(const char (&name)[kNameBufferSize]) {
    return archive.WriteString(std::string_view(name, ::strnlen(name, kNameLengthMax)));
  }
};

}  // namespace

void ResetDetectorSettings() { detectorSettings = DetectorSettings{}; }

void LoadSettingsFile() {
  if (!files::Exists(kSettingsFileName)) return;
  CFile file;
  if (!file.Open(kSettingsFileName, CFile::modeRead)) return;
  CArchive archive(&file, CArchive::load);
  FieldReader reader{archive};
  // A short or damaged file ends the walk; what was read so far stays, quietly.
  ForEachField(reader);
}

void SaveSettingsFile() {
  ReplacingFile file(kSettingsFileName);
  if (!file.Open()) return;
  CArchive archive(&file.File(), CArchive::store);
  FieldWriter writer{archive};
  // Without the commit the temporary file is dropped and the old file stays whole.
  if (!ForEachField(writer) || !archive.Close()) return;
  (void)file.Commit();
}
