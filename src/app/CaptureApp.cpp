#include "app/CaptureApp.h"

#include "app/MainDialog.h"
#include "platform/ui/SingleInstance.h"

CCaptureApp theApp;

BOOL CCaptureApp::InitInstance() {
  // Another copy runs already: end without showing anything.
  if (FindWindowA(nullptr, "Quorvane V1.1") != nullptr) return FALSE;
  CMainDialog mainWindow;
  m_pMainWnd = &mainWindow;
  mainWindow.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
