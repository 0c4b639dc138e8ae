#pragma once
// The program's resources: dialog templates, strings, icons and bitmaps built into the program.

#include <string>

#include "platform/WindowsTypes.h"
#include "platform/ui/String.h"

namespace ui {
// The whole text of a resource file of res/ ("strings.txt"); empty when there is none.
std::string LoadResourceText(const std::string& name);
}  // namespace ui

// String <number> of the string table, or empty.
CString LoadResourceString(UINT number);

// Icon <number>: an opaque handle, null when the program has no such icon.
struct IconHandle;
using HICON = IconHandle*;
HICON LoadIconResource(UINT number);
