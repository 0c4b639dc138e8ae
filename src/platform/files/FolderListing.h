#pragma once
// What a folder holds, as the file system tells it without following a link, and how much
// room is left in it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files {

struct FolderEntry {
  std::string name;  // without the folder
  bool regularFile = false;  // false for a link, a folder or anything else
  std::uint64_t bytes = 0;
  std::int64_t modifiedSeconds = 0;  // since 1970
};

// Empty when the folder cannot be read; "." and ".." are left out.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Bytes that an unprivileged writer may still put into the folder's file system; none when it
// cannot be asked.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

// The name without its folder (FolderOf in FileOperations.h gives the folder).
std::string NameWithoutFolder(const std::string& fileName);

}  // namespace files
