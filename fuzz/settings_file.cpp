// Seeds: settings
// "QRVN.INI" from anywhere: the load must survive it, and what it made of the file must be
// what a save writes and a second load reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "WorkFiles.h"
#include "settings/DetectorSettings.h"
#include "settings/SettingsFile.h"

namespace {

constexpr char kSettingsFile[] = "QRVN.INI";

std::vector<std::uint8_t> SavedBytes() {
  SaveSettingsFile();
  return ReadWorkFile(kSettingsFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InWorkFolder folder;
  captureOptions = CaptureOptions{};
  ResetDetectorSettings();
  WriteWorkFile(kSettingsFile, data, size);
  LoadSettingsFile();

  const std::vector<std::uint8_t> saved = SavedBytes();
  captureOptions = CaptureOptions{};
  ResetDetectorSettings();
  LoadSettingsFile();
  if (SavedBytes() != saved) std::abort();  // the reader and the writer disagree
  return 0;
}
