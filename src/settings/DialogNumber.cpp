#include "settings/DialogNumber.h"

namespace {
// The white space of the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::int16_t ReadDialogNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic wraps instead of overflowing and keeps the low 16 bits exact.
  std::uint16_t low = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    low = static_cast<std::uint16_t>(low * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) low = static_cast<std::uint16_t>(0u - low);
  const auto value = static_cast<std::int16_t>(low);
  return value < 1 ? std::int16_t{1} : value;
}
