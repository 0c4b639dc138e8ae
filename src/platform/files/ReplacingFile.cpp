#include "platform/files/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FileOperations.h"

namespace {

// A name beside the target that nobody else uses, in the manner of mkstemp, but created
// with mode 0666 so that the umask applies exactly as for a file created in place.
int CreateUniqueFile(const std::string& targetName, std::string& temporaryName) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = targetName + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      temporaryName = std::move(name);
      return descriptor;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string targetName) : targetName_(std::move(targetName)) {}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open() {
  Discard();
  struct stat target;
  const bool targetExists = ::stat(targetName_.c_str(), &target) == 0;
  if (targetExists && !files::IsWritable(targetName_.c_str())) return false;

  const int descriptor = CreateUniqueFile(targetName_, temporaryName_);
  if (descriptor < 0) return false;
  file_.Attach(descriptor);
  // The replacement keeps the permissions the target had.
  if (targetExists) ::fchmod(descriptor, target.st_mode & 07777);
  return true;
}

bool ReplacingFile::Commit() {
  if (!file_.IsOpen()) return false;
  if (!file_.Sync()) {
    Discard();
    return false;
  }
  file_.Close();
  if (::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporaryName_.clear();
  // Makes the rename itself durable; a failure here loses nothing already written.
  static_cast<void>(files::SyncFolderOf(targetName_));
  return true;
}

void ReplacingFile::Discard() {
  file_.Close();
  if (temporaryName_.empty()) return;
  files::Delete(temporaryName_.c_str());
  temporaryName_.clear();
}
