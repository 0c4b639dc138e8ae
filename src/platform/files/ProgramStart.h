#pragma once
// Starting another program, as an alarm does.

namespace files {

// Starts the executable file `path` directly: no shell, no arguments, the same working
// directory and environment, default signal handling. Never waits for it; it is reaped when
// it ends, so that it leaves no zombie. False, with nothing started, when `path` is not an
// executable regular file or cannot be started.
bool StartProgram(const char* path);

}  // namespace files
