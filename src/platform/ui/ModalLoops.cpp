/*
 * Tracks the running event loops and a quit request, which PostQuitMessage stores before it ends
 * the loops so that code running after them can read it.
 */
#include "platform/ui/ModalLoops.h"

#include <QEventLoop>
#include <algorithm>
#include <vector>

#include "platform/ui/Application.h"

namespace ui {
namespace {
// Not owned: a loop must be taken out before it is destroyed.
std::vector<QEventLoop*> loops;
std::optional<int> quitRequest;
}  // namespace

void EnterModalLoop(QEventLoop& loop) { loops.push_back(&loop); }

void LeaveModalLoop(QEventLoop& loop) { loops.erase(std::remove(loops.begin(), loops.end(), &loop), loops.end()); }

void EndAllModalLoops() {
  for (QEventLoop* loop : loops) loop->exit(-1);
}

std::optional<int> QuitRequest() { return quitRequest; }

void ClearQuitRequest() { quitRequest.reset(); }

}  // namespace ui

void PostQuitMessage(int exitCode) {
  ui::quitRequest = exitCode;
  ui::EndAllModalLoops();
}
