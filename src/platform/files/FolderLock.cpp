/*
 * Locks a file in the working directory when the object is constructed and keeps its descriptor
 * open, since closing it gives up the lock. The winner writes its process number into the file,
 * and a loser reads that number to report the holder.
 */
#include "platform/files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/FileOperations.h"

namespace files {

namespace {

constexpr const char* kLockFileName = "QUORVANE.LCK";

long ReadProcessId(int fd) {
  // Zero-filled and read one byte short, so the text is always terminated. strtol stops at the
  // line end: "1234\n" gives 1234.
  char text[24] = {};
  const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
  if (length <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

// The holder's number is for the user's eyes only; the lock itself is the flock.
void WriteProcessId(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // Emptied first, so that a shorter number leaves no digits of a longer one behind it.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    std::fprintf(stderr, "quorvane: the process number cannot be written into %s: %s\n", kLockFileName,
                 std::strerror(errno));
  }
}

void TellUnlocked(int error) {
  std::fprintf(stderr, "quorvane: the working folder cannot be locked (%s): another copy may use it too\n",
               std::strerror(error));
}

}  // namespace

FolderLock::FolderLock() {
  // Not inherited by the programs that a detection starts.
  const int fd = ::open(kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    TellUnlocked(errno);
    return;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    // Only this error means that another holds the lock. After others the holder stays empty, so
    // an empty Holder() does not prove that the lock was obtained.
    if (error == EWOULDBLOCK) holder_ = FolderInUse{GetWorkingDirectory(), ReadProcessId(fd)};
    else TellUnlocked(error);
    ::close(fd);
    return;
  }
  fd_ = fd;
  WriteProcessId(fd_);
}

FolderLock::~FolderLock() {
  // The lock file itself stays in the folder; its presence alone locks nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace files
