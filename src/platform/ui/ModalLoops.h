#pragma once
// The modal loops that run at the moment, innermost last; PostQuitMessage ends them all.

#include <optional>

class QEventLoop;

namespace ui {
void EnterModalLoop(QEventLoop& loop);
void LeaveModalLoop(QEventLoop& loop);
void EndAllModalLoops();

// The exit code of PostQuitMessage once it was called, else nothing.
std::optional<int> QuitRequest();
// Tests start each case without a pending quit request.
void ClearQuitRequest();
}  // namespace ui
