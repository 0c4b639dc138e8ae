#pragma once
// The application object and the program's run.

#include "platform/WindowsTypes.h"

class CWnd;

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return FALSE; }

  CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Asks every running modal loop to end; the program then ends with that code.
void PostQuitMessage(int exitCode);

namespace ui {
// Runs the program: makes the desktop connection, lets SIGTERM and SIGINT close the main
// window as its close box does, calls the application's InitInstance and returns the exit code.
int RunApplication(int argc, char** argv);
}  // namespace ui
