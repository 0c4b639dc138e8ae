#pragma once
// Starting another program, as an alarm does.

namespace files {

// Programs started here that have not ended yet; no more are started.
constexpr int kMaxRunningPrograms = 8;

enum class ProgramStart {
  kStarted,
  kNoProgram,       // not an executable regular file, or it could not be started
  kTooManyRunning,  // kMaxRunningPrograms of ours still run
};

// Starts the executable file `path` directly: no shell, no arguments, the same working
// directory and environment, default signal handling. Never waits for it; it is reaped when
// it ends, so that it leaves no zombie, and it runs on after this program ends.
ProgramStart StartProgram(const char* path);

// Started programs that still run.
int RunningPrograms();

}  // namespace files
