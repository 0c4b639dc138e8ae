#include "platform/files/ProgramStart.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace files {

namespace {
// Raised by the starting thread, lowered by each child's reaper once the child has ended.
std::atomic<int> runningPrograms{0};
}  // namespace

int RunningPrograms() { return runningPrograms.load(); }

ProgramStart StartProgram(const char* path) {
  struct stat status;
  if (path == nullptr || ::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || ::access(path, X_OK) != 0) {
    return ProgramStart::kNoProgram;
  }
  // Only one thread starts programs, so no start can slip in between the test and the count.
  if (runningPrograms.load() >= kMaxRunningPrograms) return ProgramStart::kTooManyRunning;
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
  if (failure != 0) return ProgramStart::kNoProgram;

  // A thread of its own waits for exactly this child, so that neither SIGCHLD nor another
  // part of the program that waits for its own children is disturbed. The limit keeps these
  // threads few.
  runningPrograms.fetch_add(1);
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    runningPrograms.fetch_sub(1);
  }).detach();
  return ProgramStart::kStarted;
}

}  // namespace files
