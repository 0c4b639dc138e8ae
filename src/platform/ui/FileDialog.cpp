/*
 * Hands the caller's options to the desktop's chooser and keeps the path only when one was chosen.
 * WithDefaultExtension is a separate helper that completes a typed name.
 */
#include "platform/ui/FileDialog.h"

#include <sys/stat.h>

#include "platform/ui/Desktop.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : open_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension ? defaultExtension : ""),
      fileName_(fileName ? fileName : ""),
      flags_(flags),
      filter_(filter ? filter : ""),
      parent_(parent) {}

INT_PTR CFileDialog::DoModal() {
  ui::FileChoice choice;
  choice.open = open_;
  choice.defaultExtension = defaultExtension_;
  choice.initialName = fileName_;
  choice.filter = filter_;
  choice.flags = flags_;
  const std::optional<std::string> chosen = ui::GetDesktop().ChooseFile(parent_, choice);
  if (!chosen) return IDCANCEL;
  pathName_ = *chosen;
  return IDOK;
}

namespace ui {

// With "avi", "clip" becomes "clip.avi". The search for a dot starts after the last slash, so
// "/a.b/clip" still gets the extension, while ".clip" counts as having one. Empty names and names
// ending in a slash come back unchanged.
std::string WithDefaultExtension(const std::string& typed, const std::string& extension, bool open) {
  if (extension.empty() || typed.empty() || typed.back() == '/') return typed;
  const std::size_t nameStart = typed.find_last_of('/') + 1;  // 0 without a folder
  if (typed.find('.', nameStart) != std::string::npos) return typed;
  struct stat status {};
  if (open && ::stat(typed.c_str(), &status) == 0) return typed;
  return typed + "." + extension;
}

}  // namespace ui
