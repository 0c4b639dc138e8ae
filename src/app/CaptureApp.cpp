#include "app/CaptureApp.h"

#include <cstdio>
#include <string>

#include "app/MainDialog.h"
#include "platform/files/FolderLock.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/SingleInstance.h"

CCaptureApp theApp;

namespace {

// A copy on another display in the same folder would write the same protocol and work files.
void TellFolderInUse(const files::FolderInUse& holder) {
  const std::string process = holder.processId > 0 ? " (process " + std::to_string(holder.processId) + ")" : "";
  std::fprintf(stderr, "quorvane: the folder %s is in use by another copy%s; this one ends\n", holder.folder.c_str(),
               process.c_str());
  ui::GetDesktop().MessageBox(nullptr, "Quorvane already runs in the folder " + holder.folder + process + ".",
                              "Problems occured", MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace

BOOL CCaptureApp::InitInstance() {
  // Another copy runs already on this display: it is brought to the front, and this one ends.
  if (HWND first = FindWindowA(nullptr, "Quorvane V1.1")) {
    SetForegroundWindow(first);
    return FALSE;
  }
  // Held until the process ends: a copy on another display in this folder is kept out.
  static files::FolderLock folderLock;
  if (const std::optional<files::FolderInUse>& holder = folderLock.Holder()) {
    TellFolderInUse(*holder);
    return FALSE;
  }
  CMainDialog mainWindow;
  m_pMainWnd = &mainWindow;
  mainWindow.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
