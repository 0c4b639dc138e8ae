#include "platform/ui/Menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR command, const char* text) {
  items_.push_back(MenuItem{flags, command, text ? text : ""});
  return TRUE;
}
