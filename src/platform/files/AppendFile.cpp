/*
 * Writes the text in a loop that resumes after partial writes, and checks the type on the open
 * descriptor, so the file tested is the file written.
 */
#include "platform/files/AppendFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

bool AppendToFile(const char* name, const std::string& text) {
  int descriptor;
  // O_NONBLOCK keeps a FIFO of that name from holding up the open.
  do {
    descriptor = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  struct stat status;
  bool written = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // What was appended before a failure stays in the file.
    if (put <= 0) written = false;
    else done += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close.
  if (::close(descriptor) != 0) written = false;
  return written;
}

}  // namespace files
