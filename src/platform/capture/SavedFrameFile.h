#pragma once
// A frame file as this process wrote it: the file's bytes, kept in memory, and what the file
// system said of the file then. Whoever would read the file back takes the bytes instead, as
// long as its name still leads to that same, unchanged file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>

namespace capture {

class SavedFrameFile {
 public:
  // `bytes` went to the file open as `descriptor`, which has seen its last write. Null when the
  // file system cannot describe that file.
  static std::shared_ptr<const SavedFrameFile> Of(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size,
                                                  int descriptor);

  // The whole file, headers first.
  std::span<const std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }

  // True while `fileName` leads to this file, under its first name or another one, unchanged
  // since it was written: the same file system object with the same size and modification time.
  bool IsStillAt(const char* fileName) const;

 private:
  SavedFrameFile(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  timespec modified_{};
};

}  // namespace capture
