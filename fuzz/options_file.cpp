// Seeds: options
// "QUORVANE.CONF" from anywhere: the load must survive it, and what it made of the file must
// be what a save writes and a second load reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "WorkFiles.h"
#include "settings/DetectorOptions.h"
#include "settings/OptionsFile.h"

namespace {

constexpr char kOptionsFile[] = "QUORVANE.CONF";

std::vector<std::uint8_t> SavedBytes() {
  if (!SaveOptionsFile()) std::abort();
  return ReadWorkFile(kOptionsFile);
}

bool operator==(const DetectorOptions& a, const DetectorOptions& b) {
  return a.ignoreLightChanges == b.ignoreLightChanges && a.minimumSpeck == b.minimumSpeck &&
         a.minimumTests == b.minimumTests && a.showChanges == b.showChanges &&
         a.preEventSeconds == b.preEventSeconds && a.keepMegabytes == b.keepMegabytes && a.keepDays == b.keepDays;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InWorkFolder folder;
  WriteWorkFile(kOptionsFile, data, size);
  LoadOptionsFile();
  const DetectorOptions loaded = detectorOptions;
  const std::vector<std::uint8_t> saved = SavedBytes();
  LoadOptionsFile();
  if (!(detectorOptions == loaded)) std::abort();  // the writer lost or changed a value
  if (SavedBytes() != saved) std::abort();         // a second save is not the same file
  return 0;
}
