/*
 * Every call is recorded before its answer is picked; the choosers use up queued answers front
 * first, while the message box keeps returning one settable value.
 */
#include "support/ScriptedDesktop.h"

namespace testing_support {

int ScriptedDesktop::MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
  messages.push_back({text, caption, type, owner});
  // The hook already finds this box in messages, and an answer it sets still counts, being read
  // afterwards.
  if (whileMessageBoxOpen) whileMessageBoxOpen();
  return messageBoxAnswer;
}

std::optional<std::string> ScriptedDesktop::ChooseFile(CWnd*, const ui::FileChoice& choice) {
  fileChoices.push_back(choice);
  if (fileAnswers.empty()) return std::nullopt;
  std::optional<std::string> answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

std::optional<COLORREF> ScriptedDesktop::ChooseColor(CWnd*, COLORREF initial) {
  colourRequests.push_back(initial);
  if (colourAnswers.empty()) return std::nullopt;
  std::optional<COLORREF> answer = colourAnswers.front();
  colourAnswers.pop_front();
  return answer;
}

}  // namespace testing_support
