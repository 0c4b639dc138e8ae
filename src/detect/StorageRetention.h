#pragma once
// The limits that keep a detector's folder from filling: the numbered pictures and recordings
// that the detection made (its base names with a number, as NumberedFileName makes them) are
// deleted, oldest first, once they are older than `keepDays` or together larger than
// `keepMegabytes`. Only regular files whose name matches exactly are counted and deleted,
// never a link, never the recording that runs nor the file about to be written.

#include <cstdint>
#include <string>
#include <vector>

struct StorageLimits {
  int keepMegabytes = 0;  // 0: no limit
  int keepDays = 0;       // 0: no limit
};

struct StorageDeletion {
  std::string fileName;  // with the folder as the base name gave it
  std::string why;       // "older than 7 days", "beyond 500 MB"
};

// Whether `name` (without a folder) is the base name's file of some number from 1 on:
// "MOVE_12.AVI" of "MOVE_.AVI", not "MOVE_012.AVI", "move_12.avi" nor "MOVE_12.AVI.bak".
bool IsNumberedName(const std::string& name, const std::string& baseFileName);

// Deletes as the limits ask, in the folders of the base names (numbered files of several base
// names in one folder count together), and gives what it deleted. The files named in `spared`
// count but stay. A file that cannot be deleted is left, with one standard-error line.
std::vector<StorageDeletion> EnforceStorageLimits(const std::vector<std::string>& baseFileNames,
                                                  const StorageLimits& limits, const std::vector<std::string>& spared,
                                                  std::int64_t nowSeconds);
