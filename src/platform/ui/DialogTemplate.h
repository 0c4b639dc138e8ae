#pragma once
// Dialog templates as data: res/dialogs/<number>.txt describes one dialog and its controls.
// Positions and sizes are in dialog units of the dialog's font; '#' starts a comment line.
//   dialog <number> <x> <y> <width> <height> "<caption>" <styles...>
//   font <points> "<face>"
//   control <number> <kind> "<caption>" <x> <y> <width> <height> <styles...>
//   end
// A control number of -1 is a control that nobody addresses (labels, group boxes). Dialog
// styles: popup, visible, caption, sysmenu, minimizebox, modalframe, appwindow. Control
// styles: tabstop, group, disabled, hidden, and kind-specific words (vert, arrowkeys, ...).

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

struct ControlTemplate {
  int number = -1;     // -1: a control nobody addresses
  std::string kind;    // pushbutton, defpushbutton, autocheckbox, autoradiobutton, ltext, groupbox,
                       // updown, icon, edit
  std::string caption;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::set<std::string> styles;
  bool Has(const std::string& style) const { return styles.count(style) != 0; }
};

struct DialogTemplate {
  int number = 0;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string caption;
  std::set<std::string> styles;
  int fontPoints = 8;
  std::string fontFace = "MS Sans Serif";
  std::vector<ControlTemplate> controls;
  bool Has(const std::string& style) const { return styles.count(style) != 0; }
};

// Parses every dialog of a template text; malformed lines are skipped.
std::vector<DialogTemplate> ParseDialogTemplates(const std::string& text);

// The template of that number from the program's resources.
std::optional<DialogTemplate> FindDialogTemplate(int number);

}  // namespace ui
