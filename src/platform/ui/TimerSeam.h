#pragma once
// Tests drive the windows' timers themselves: in manual mode SetTimer only records the timer,
// and FireTimer delivers one tick to it.

#include "platform/WindowsTypes.h"

namespace ui {
void UseManualTimers(bool manual);
bool ManualTimers();
// Calls the window's timer handler once if that timer is set on it; false otherwise.
bool FireTimer(HWND window, UINT_PTR id);
}  // namespace ui
