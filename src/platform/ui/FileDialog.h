#pragma once
// The framework's file dialog: the desktop's standard chooser in its open or save form, asked
// with a filter in the "(*.avi)|*.avi|" form, a default extension and an initial file name.

#include <string>

#include "platform/WindowsTypes.h"
#include "platform/ui/String.h"

class CWnd;

// Options of the chooser. Without OFN_OVERWRITEPROMPT an existing file is taken without a
// question; without OFN_FILEMUSTEXIST any name may be typed, also in the open form.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;  // there is no read-only box to hide
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
 public:
  // Null texts are empty ones.
  explicit CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                       CWnd* parent = nullptr);

  // IDOK when the user chose a file, IDCANCEL otherwise.
  INT_PTR DoModal();
  // The full path of the chosen file; empty before a choice.
  CString GetPathName() const { return pathName_; }

 private:
  bool open_;
  std::string defaultExtension_;
  std::string fileName_;
  DWORD flags_;
  std::string filter_;
  CWnd* parent_;
  CString pathName_;
};

namespace ui {
// The name a chooser returns for the name the user typed: the default extension (without its
// dot) is added when the typed name has none. An open chooser adds it only when no file of the
// typed name exists, since programs and scripts often have no extension at all.
std::string WithDefaultExtension(const std::string& typed, const std::string& extension, bool open);
}  // namespace ui
