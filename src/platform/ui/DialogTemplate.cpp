/*
 * Reads dialog descriptions line by line into templates. Each line is split into words, and its
 * first word decides whether it opens a dialog, adds a font or control to the open one, or closes
 * it. A dialog reaches the result only at its "end" line, so one that is never closed is dropped.
 */
#include "platform/ui/DialogTemplate.h"

#include <charconv>
#include <sstream>

#include "platform/ui/Resources.h"

namespace ui {
namespace {

// Splits a line into words; "quoted text" is one word without its quotes.
std::vector<std::string> Tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      // An unclosed quote gives no words at all, so the parser skips the whole line.
      if (end == std::string::npos) return {};
      tokens.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = line.find_first_of(" \t", i);
      if (end == std::string::npos) end = line.size();
      tokens.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return tokens;
}

// The whole word must be a number: "12" passes, "12px" and an empty word do not.
bool ToInt(const std::string& text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ReadRect(const std::vector<std::string>& t, std::size_t first, int& x, int& y, int& w, int& h) {
  return t.size() >= first + 4 && ToInt(t[first], x) && ToInt(t[first + 1], y) &&
         ToInt(t[first + 2], w) && ToInt(t[first + 3], h);
}

}  // namespace

std::vector<DialogTemplate> ParseDialogTemplates(const std::string& text) {
  std::vector<DialogTemplate> dialogs;
  std::optional<DialogTemplate> current;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> t = Tokenize(line);
    if (t.empty() || t[0][0] == '#') continue;
    if (t[0] == "dialog" && t.size() >= 7) {
      DialogTemplate dialog;
      if (!ToInt(t[1], dialog.number) || !ReadRect(t, 2, dialog.x, dialog.y, dialog.width, dialog.height))
        continue;
      dialog.caption = t[6];
      // Words from the eighth on are styles: in dialog 7 0 0 200 100 "Setup" caption sysmenu, t[6]
      // is Setup and the styles are caption and sysmenu.
      dialog.styles.insert(t.begin() + 7, t.end());
      current = dialog;
    } else if (t[0] == "font" && t.size() >= 3 && current) {
      // A word that does not start with a number leaves the size as it was, 8 by default.
      ToInt(t[1], current->fontPoints);
      current->fontFace = t[2];
    } else if (t[0] == "control" && t.size() >= 8 && current) {
      ControlTemplate control;
      if (!ToInt(t[1], control.number) ||
          !ReadRect(t, 4, control.x, control.y, control.width, control.height))
        continue;
      control.kind = t[2];
      control.caption = t[3];
      control.styles.insert(t.begin() + 8, t.end());
      current->controls.push_back(control);
    } else if (t[0] == "end" && current) {
      dialogs.push_back(*current);
      current.reset();
    }
  }
  return dialogs;
}

// Reads and parses the resource at each call. The number inside the text must match too, and the
// first match wins.
std::optional<DialogTemplate> FindDialogTemplate(int number) {
  const std::vector<DialogTemplate> dialogs =
      ParseDialogTemplates(LoadResourceText("dialogs/" + std::to_string(number) + ".txt"));
  for (const DialogTemplate& dialog : dialogs) {
    if (dialog.number == number) return dialog;
  }
  return std::nullopt;
}

}  // namespace ui
