/*
 * Lets the user pick a file and stores its full path in a name buffer through CopyName.
 */
#include "settings/FileNameChoice.h"

#include <string>

#include "platform/files/FileOperations.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/FileDialog.h"

bool ChooseFileName(char (&name)[kNameBufferSize], BOOL openFileDialog, const char* defaultExtension,
                    const char* filter, CWnd* owner) {
  const std::string workingDirectory = files::GetWorkingDirectory();
  CFileDialog dialog(openFileDialog, defaultExtension, name, OFN_HIDEREADONLY, filter, owner);
  if (dialog.DoModal() != IDOK) return false;
  // An empty string is not passed on as a directory to change to.
  if (!workingDirectory.empty()) files::SetWorkingDirectory(workingDirectory.c_str());
  CopyName(name, dialog.GetPathName());
  return true;
}
