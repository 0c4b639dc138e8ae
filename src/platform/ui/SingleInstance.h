#pragma once
// "Is there a top-level window with this title?" across processes: every top-level window
// with a title serves a local socket named after it (per user and display) while it exists.

#include "platform/WindowsTypes.h"
#include "platform/ui/String.h"

class QWidget;

namespace ui {
void AnnounceWindowTitle(QWidget& window, const CString& title);
bool TopLevelWindowExists(const CString& title);
}  // namespace ui

// A handle that stands for a window of another process when one with that title exists, else null.
HWND FindWindowA(const char* className, const char* title);
