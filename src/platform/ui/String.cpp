/*
 * Formats in two passes, one to measure the text and one to write it.
 */
#include "platform/ui/String.h"

#include <cstdarg>
#include <cstdio>

CString FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring uses up its argument list, so it gets a copy.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  CString text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    // One more for the closing zero: "abc" needs 4.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}
