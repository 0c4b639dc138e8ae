#pragma once
// The desktop of the tests: message boxes, file and colour choosers answer as scripted and
// every call is recorded.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Desktop.h"

namespace testing_support {

struct ShownMessage {
  std::string text;
  std::string caption;
  UINT type;
  CWnd* owner;
};

class ScriptedDesktop final : public ui::Desktop {
 public:
  ScriptedDesktop() { ui::SetDesktop(this); }
  ~ScriptedDesktop() override { ui::SetDesktop(nullptr); }

  int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) override;
  std::optional<std::string> ChooseFile(CWnd* owner, const ui::FileChoice& choice) override;
  std::optional<COLORREF> ChooseColor(CWnd* owner, COLORREF initial) override;

  std::vector<ShownMessage> messages;
  // Runs while a message box is "open", as the user's time in front of it.
  std::function<void()> whileMessageBoxOpen;
  int messageBoxAnswer = IDOK;

  std::vector<ui::FileChoice> fileChoices;
  std::deque<std::optional<std::string>> fileAnswers;  // nothing left: cancelled
  std::vector<COLORREF> colourRequests;
  std::deque<std::optional<COLORREF>> colourAnswers;
};

}  // namespace testing_support
