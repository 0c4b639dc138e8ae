/*
 * Collects names and file status from a folder, and measures its free space through separate calls
 * that share no state. Entries come in the order readdir gives them, which is not sorted.
 */
#include "platform/files/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>

namespace files {

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return entries;
  const int folderDescriptor = ::dirfd(directory);
  while (const dirent* item = ::readdir(directory)) {
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = item->d_name;
    struct stat status;
    // Looked up relative to the open folder, so renaming the folder meanwhile does no harm. An
    // entry whose status cannot be read stays in the list with its default values.
    if (::fstatat(folderDescriptor, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.regularFile = S_ISREG(status.st_mode);
      entry.bytes = static_cast<std::uint64_t>(status.st_size);
      entry.modifiedSeconds = status.st_mtim.tv_sec;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(directory);
  return entries;
}

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  struct statvfs space;
  if (::statvfs(folder.c_str(), &space) != 0) return std::nullopt;
  // Blocks are counted in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. The cast
  // comes first so that the product is computed in 64 bits.
  return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

std::string NameWithoutFolder(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  // A name ending in a slash gives an empty string.
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

}  // namespace files
