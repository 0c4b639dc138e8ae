#include "platform/files/ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace files {

bool StartProgram(const char* path) {
  struct stat status;
  if (path == nullptr || ::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || ::access(path, X_OK) != 0) {
    return false;
  }
  // The program gets none of our descriptors (a recording's file among them), and neither
  // our blocked signals nor our handlers.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char* arguments[] = {const_cast<char*>(path), nullptr};
  pid_t child = 0;
  const int failure = ::posix_spawn(&child, path, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return false;

  // A thread of its own waits for exactly this child, so that neither SIGCHLD nor another
  // part of the program that waits for its own children is disturbed.
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace files
