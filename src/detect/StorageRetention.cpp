/*
 * Deletes numbered files by age and then by total size, folder by folder, and reports what went.
 * NumberedFilesIn lists the matching files oldest first, the order in which the size pass gives
 * them up. Files that the age pass leaves, spared or impossible to delete included, go on to the
 * size pass and count against its limit.
 */
#include "detect/StorageRetention.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/files/FileOperations.h"
#include "platform/files/FolderListing.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr std::uint64_t kBytesPerMegabyte = 1024 * 1024;

struct Candidate {
  std::string fileName;
  std::uint64_t bytes;
  std::int64_t modifiedSeconds;
  bool spared;  // counted, never deleted
};

// The parts before and after the number, as NumberedFileName places it.
std::pair<std::string, std::string> StemAndExtension(const std::string& baseName) {
  std::size_t dot = baseName.rfind('.');
  // Without a dot, or with one only at the start, the whole name is the stem and the number goes
  // at its end.
  if (dot == std::string::npos || dot == 0) dot = baseName.size();
  return {baseName.substr(0, dot), baseName.substr(dot)};
}

bool IsSpared(const std::string& folder, const std::string& name, const std::vector<std::string>& spared) {
  return std::any_of(spared.begin(), spared.end(), [&](const std::string& other) {
    // Folders are compared as text, so a spared file is recognised only when its folder comes out
    // spelled like the base name's.
    return !other.empty() && files::FolderOf(other) == folder && files::NameWithoutFolder(other) == name;
  });
}

// Oldest first; the smaller number first among files of the same second.
std::vector<Candidate> NumberedFilesIn(const std::string& folder, const std::vector<std::string>& baseNames,
                                       const std::vector<std::string>& spared) {
  std::vector<Candidate> found;
  for (const files::FolderEntry& entry : files::ListFolder(folder)) {
    if (!entry.regularFile) continue;
    const bool numbered = std::any_of(baseNames.begin(), baseNames.end(),
                                      [&entry](const std::string& base) { return IsNumberedName(entry.name, base); });
    if (!numbered) continue;
    const std::string fileName = folder == "." ? entry.name : (folder == "/" ? "/" : folder + "/") + entry.name;
    found.push_back({fileName, entry.bytes, entry.modifiedSeconds, IsSpared(folder, entry.name, spared)});
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.modifiedSeconds != b.modifiedSeconds) return a.modifiedSeconds < b.modifiedSeconds;
    // The shorter name first puts MOVE_9.AVI before MOVE_10.AVI, which plain text order would
    // reverse.
    if (a.fileName.size() != b.fileName.size()) return a.fileName.size() < b.fileName.size();
    return a.fileName < b.fileName;
  });
  return found;
}

bool Remove(const Candidate& candidate) {
  // False without an error line; the caller then keeps counting the file.
  if (candidate.spared) return false;
  if (files::Delete(candidate.fileName.c_str())) return true;
  std::fprintf(stderr, "quorvane: %s cannot be deleted; it is kept\n", candidate.fileName.c_str());
  return false;
}

}  // namespace

bool IsNumberedName(const std::string& name, const std::string& baseFileName) {
  const auto [stem, extension] = StemAndExtension(files::NameWithoutFolder(baseFileName));
  // Leaves at least one character for the number, so `number[0]` below exists and the stem and
  // extension cannot overlap.
  if (name.size() <= stem.size() + extension.size()) return false;
  if (name.compare(0, stem.size(), stem) != 0) return false;
  if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) return false;
  const std::string number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  // As std::to_string writes an unsigned number from 1: no sign, no leading zero, ten digits at most.
  if (number.size() > 10 || number[0] == '0') return false;
  // The digit test has to precede std::stoull, which throws when it finds no digits. Ten digits
  // fit its 64 bits: 9999999999 is parsed, then refused as above 4294967295.
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoull(number) <= 0xFFFFFFFFull;
}

std::vector<StorageDeletion> EnforceStorageLimits(const std::vector<std::string>& baseFileNames,
                                                  const StorageLimits& limits, const std::vector<std::string>& spared,
                                                  std::int64_t nowSeconds) {
  std::vector<StorageDeletion> deleted;
  if (limits.keepMegabytes <= 0 && limits.keepDays <= 0) return deleted;
  std::map<std::string, std::vector<std::string>> baseNamesByFolder;
  for (const std::string& base : baseFileNames) {
    if (!base.empty()) baseNamesByFolder[files::FolderOf(base)].push_back(base);
  }
  for (const auto& [folder, baseNames] : baseNamesByFolder) {
    std::vector<Candidate> kept;
    for (const Candidate& candidate : NumberedFilesIn(folder, baseNames, spared)) {
      // With 7 days and a time of 1,000,000 the bound is 1,000,000 - 604,800 = 395,200: a file of
      // that very second stays, one of 395,199 is too old. The 64-bit kSecondsPerDay keeps the
      // product from overflowing an int.
      const bool tooOld = limits.keepDays > 0 && candidate.modifiedSeconds < nowSeconds - limits.keepDays * kSecondsPerDay;
      if (tooOld && Remove(candidate)) {
        deleted.push_back({candidate.fileName, "older than " + std::to_string(limits.keepDays) + " days"});
      } else {
        kept.push_back(candidate);
      }
    }
    if (limits.keepMegabytes <= 0) continue;
    const std::uint64_t limit = static_cast<std::uint64_t>(limits.keepMegabytes) * kBytesPerMegabyte;
    std::uint64_t total = 0;
    for (const Candidate& candidate : kept) total += candidate.bytes;
    for (const Candidate& candidate : kept) {
      if (total <= limit) break;
      // A file that stays keeps its share of `total`, so newer ones go instead. With a limit of
      // 500 MB and files of 300 (spared), 200 and 400 MB, the total falls from 900 to 700 to 300.
      if (!Remove(candidate)) continue;
      total -= candidate.bytes;
      deleted.push_back({candidate.fileName, "beyond " + std::to_string(limits.keepMegabytes) + " MB"});
    }
  }
  return deleted;
}
