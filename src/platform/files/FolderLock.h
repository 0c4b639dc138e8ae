#pragma once
// One copy of the program per working folder, also across displays and sessions: an flock on
// a lock file in the folder, held for the life of the process. The kernel drops the lock when
// its process dies, so a lock file left by a dead copy is simply taken over.

#include <optional>
#include <string>

namespace files {

// The copy that holds the lock of a folder.
struct FolderInUse {
  std::string folder;  // the folder's full path
  long processId = 0;  // 0 when the holder's number cannot be read
};

// The lock of the working directory, held while the object lives.
class FolderLock {
 public:
  // Takes the lock, unless another holds it. Where no lock file can be made (a read-only
  // folder) one standard-error line says so and the program runs unlocked.
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Who holds the lock when this object did not get it.
  const std::optional<FolderInUse>& Holder() const { return holder_; }

 private:
  int fd_ = -1;
  std::optional<FolderInUse> holder_;
};

}  // namespace files
