#pragma once
// "Is there a top-level window with this title?" across processes: every top-level window
// with a title serves a local socket named after it (per user and display) while it exists.

#include "platform/WindowsTypes.h"
#include "platform/ui/String.h"

class QWidget;

namespace ui {
void AnnounceWindowTitle(QWidget& window, const CString& title);
void BringToFront(QWidget& window);
bool TopLevelWindowExists(const CString& title);
}  // namespace ui

// A handle that stands for a window of another process when one with that title exists, else null.
HWND FindWindowA(const char* className, const char* title);

// Brings the window to the front: shown un-minimised, raised and activated. For the handle
// FindWindowA gave, the other process is asked to do so with its window. FALSE when there is
// no such window.
BOOL SetForegroundWindow(HWND window);
