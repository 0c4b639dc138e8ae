#pragma once
// The application object: starts the one copy of the program and runs its main window.

#include "platform/ui/Application.h"

class CCaptureApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

extern CCaptureApp theApp;
