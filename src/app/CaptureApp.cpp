#include "app/CaptureApp.h"

#include "app/MainDialog.h"
#include "platform/ui/SingleInstance.h"

CCaptureApp theApp;

BOOL CCaptureApp::InitInstance() {
  // Another copy runs already: it is brought to the front, and this one ends.
  if (HWND first = FindWindowA(nullptr, "Quorvane V1.1")) {
    SetForegroundWindow(first);
    return FALSE;
  }
  CMainDialog mainWindow;
  m_pMainWnd = &mainWindow;
  mainWindow.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
