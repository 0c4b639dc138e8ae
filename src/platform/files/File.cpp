/*
 * Wraps one POSIX descriptor, where -1 means closed and makes the other calls return 0 or false.
 * Open and Attach both release the descriptor held before and take ownership of the new one. Read,
 * Write and Skip share the kernel's file position, while ReadAt leaves it alone. The transfer
 * loops repeat after a signal or a partial transfer.
 */
#include "platform/files/File.h"

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::~CFile() { Close(); }

bool CFile::Open(const char* name, UINT flags) {
  Close();
  int openFlags = O_CLOEXEC | O_NONBLOCK;
  // modeRead is zero and cannot be tested, so reading is what remains without the other flags.
  // modeCreate alone also opens for writing.
  openFlags |= (flags & (modeWrite | modeCreate)) ? O_WRONLY : O_RDONLY;
  if (flags & modeCreate) openFlags |= O_CREAT | O_TRUNC;

  int descriptor;
  do {
    descriptor = ::open(name, openFlags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;

  struct stat status;
  // Tested on the descriptor, not the name, so the answer is about the file actually opened.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return false;
  }
  // O_NONBLOCK only kept the open itself from waiting; regular files never block anyway.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  descriptor_ = descriptor;
  return true;
}

void CFile::Attach(int descriptor) {
  Close();
  descriptor_ = descriptor;
}

void CFile::Close() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  // Makes a second Close() harmless; the old number may by then belong to another open file.
  descriptor_ = -1;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (descriptor_ < 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t got = ::read(descriptor_, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    // The end of the file and an error look the same to the caller: a count below the one asked
    // for.
    if (got <= 0) break;
    done += static_cast<UINT>(got);
  }
  return done;
}

UINT CFile::ReadAt(std::uint64_t offset, void* buffer, UINT count) {
  if (descriptor_ < 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    // The offset advances with what has arrived, so a partial read continues where it stopped.
    const ssize_t got = ::pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<UINT>(got);
  }
  return done;
}

bool CFile::Write(const void* buffer, UINT count) {
  if (descriptor_ < 0) return false;
  const auto* bytes = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t put = ::write(descriptor_, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    // Part of the data may already be in the file, and the position has moved past it.
    if (put <= 0) return false;
    done += static_cast<UINT>(put);
  }
  return true;
}

bool CFile::Skip(std::uint64_t count) {
  const std::uint64_t position = GetPosition();
  // lseek would accept a place beyond the end, so the limit is tested here. Subtracting avoids the
  // overflow that position + count could have: at position 60 of 100, 40 passes and 41 fails. The
  // min gives 0 left when the position is already past the end.
  if (descriptor_ < 0 || count > GetLength() - std::min(position, GetLength())) return false;
  return ::lseek(descriptor_, static_cast<off_t>(position + count), SEEK_SET) >= 0;
}

bool CFile::Sync() { return descriptor_ >= 0 && ::fsync(descriptor_) == 0; }

std::uint64_t CFile::GetLength() const {
  struct stat status;
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::uint64_t CFile::GetPosition() const {
  if (descriptor_ < 0) return 0;
  const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}
