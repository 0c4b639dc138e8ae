/*
 * Thin wrappers over system calls that take names and report failure in their result. Several
 * leave errno set for the caller, and SyncFolderOf builds on FolderOf to find what to sync.
 */
#include "platform/files/FileOperations.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// Follows links, so a link to nothing counts as absent here, although CreateNewFile finds its name
// taken.
bool Exists(const char* name) { return ::access(name, F_OK) == 0; }

NewFile CreateNewFile(const char* name) {
  // O_EXCL never follows a link at the name, dangling or not.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? NewFile::kNameTaken : NewFile::kFailed;
  ::close(fd);
  return NewFile::kCreated;
}

bool IsWritable(const char* name) {
  struct stat status;
  if (::stat(name, &status) != 0) return false;
  // Tested apart from the access check, which root would pass even for mode 0444.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // AT_EACCESS asks for the effective user, the one that open() goes by.
  return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

bool Delete(const char* name) { return ::unlink(name) == 0; }

bool Rename(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // Only these two errors lead to the fallback; others, such as EEXIST, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: test first, then rename.
  if (Exists(to)) return false;
  return ::rename(from, to) == 0;
}

std::string GetWorkingDirectory() {
  // With a null buffer the C library allocates one of the needed size, which has to be freed here.
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) return {};
  std::string result(path);
  std::free(path);
  return result;
}

bool SetWorkingDirectory(const char* path) { return ::chdir(path) == 0; }

std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", not an empty name; "a/b.txt" gives "a".
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool SyncFolderOf(const std::string& fileName) {
  const int descriptor = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return true;
  // Some file systems cannot sync a folder (EINVAL); nothing is lost there.
  const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
  // close() may change errno, so the error of fsync is kept for the caller.
  const int error = errno;
  ::close(descriptor);
  errno = error;
  return synced;
}

}  // namespace files
