#pragma once
// The desktop seam: message boxes and the standard file and colour choosers. The program
// uses the real desktop; tests install one that scripts the answers and records the calls.

#include <optional>
#include <string>

#include "platform/WindowsTypes.h"

class CWnd;

// MessageBox buttons, icons and answers.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_TYPEMASK = 0x0000000F;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace ui {

struct FileChoice {
  bool open = true;              // an open chooser, else a save chooser
  std::string defaultExtension;  // without the dot
  std::string initialName;
  std::string filter;            // "(*.avi)|*.avi|" form
  DWORD flags = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) = 0;
  // The chosen full path, or nothing when the user cancels.
  virtual std::optional<std::string> ChooseFile(CWnd* owner, const FileChoice& choice) = 0;
  virtual std::optional<COLORREF> ChooseColor(CWnd* owner, COLORREF initial) = 0;
};

Desktop& GetDesktop();
// Installs another desktop (tests); null returns to the real one.
void SetDesktop(Desktop* desktop);

}  // namespace ui
