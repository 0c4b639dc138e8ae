/*
 * Keeps a written file's bytes together with its identity from fstat, and later compares that
 * identity with what a name leads to.
 */
#include "platform/capture/SavedFrameFile.h"

#include <sys/stat.h>

namespace capture {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::shared_ptr<const SavedFrameFile> SavedFrameFile::Of(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size,
                                                         int descriptor) {
  struct stat status {};
  // A file whose length differs from the buffer's is not kept, as the bytes would not stand for
  // it.
  if (::fstat(descriptor, &status) != 0 || static_cast<std::size_t>(status.st_size) != size) return nullptr;
  std::shared_ptr<SavedFrameFile> file(new SavedFrameFile(std::move(bytes), size));
  file->device_ = status.st_dev;
  file->inode_ = status.st_ino;
  file->modified_ = status.st_mtim;
  return file;
}

bool SavedFrameFile::IsStillAt(const char* fileName) const {
  struct stat status {};
  if (fileName == nullptr || ::stat(fileName, &status) != 0) return false;
  // Inode numbers are unique only within one device, so both are compared.
  return status.st_dev == device_ && status.st_ino == inode_ && static_cast<std::size_t>(status.st_size) == size_ &&
         SameTime(status.st_mtim, modified_);
}

}  // namespace capture
