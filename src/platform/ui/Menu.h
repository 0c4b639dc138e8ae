#pragma once
// A menu as the window system keeps it: items with a command number and a text.

#include <vector>

#include "platform/WindowsTypes.h"
#include "platform/ui/String.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// System commands.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;

struct MenuItem {
  UINT flags = MF_STRING;
  UINT_PTR command = 0;
  CString text;
};

class CMenu {
 public:
  BOOL AppendMenu(UINT flags, UINT_PTR command = 0, const char* text = nullptr);
  // MF_GRAYED or MF_ENABLED for the item of that command (MF_BYCOMMAND). Returns the item's
  // previous state, or -1 when there is no such item.
  int EnableMenuItem(UINT_PTR command, UINT enable);
  const std::vector<MenuItem>& Items() const { return items_; }

 private:
  std::vector<MenuItem> items_;
};
