#pragma once
// Failures of a detection run that the window does not show: each kind leaves one line on
// standard error per run, so that a run that loses every picture does not flood the terminal.

#include <string>

enum class RunFailure {
  kSnapshot,   // AKT.BMP could not be written: the test shows -1.00
  kPicture,    // a detection's picture
  kRecording,  // a detection's recording
  kProgram,    // a detection's program
  kProtocol,   // a line of the protocol file
};

// Writes "quorvane: <what>" when this kind was not told yet in this run.
void TellRunFailure(RunFailure kind, const std::string& what);

// At START: every kind may be told again.
void ForgetRunFailures();
