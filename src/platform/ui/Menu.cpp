/*
 * Keeps menu items in the order of appending and switches the grayed bit of the first one with a
 * given command.
 */
#include "platform/ui/Menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR command, const char* text) {
  items_.push_back(MenuItem{flags, command, text ? text : ""});
  return TRUE;
}

int CMenu::EnableMenuItem(UINT_PTR command, UINT enable) {
  for (MenuItem& item : items_) {
    // A separator's command defaults to 0 and must not pass for an item numbered 0.
    if ((item.flags & MF_SEPARATOR) || item.command != command) continue;
    const int previous = static_cast<int>(item.flags & MF_GRAYED);
    item.flags = (item.flags & ~MF_GRAYED) | (enable & MF_GRAYED);
    return previous;
  }
  return -1;
}
