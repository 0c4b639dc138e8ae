/*
 * Cuts text to fit a fixed name buffer and terminates it.
 */
#include "settings/NameBuffer.h"

#include <algorithm>
#include <cstring>

void CopyName(char (&name)[kNameBufferSize], std::string_view text) {
  const std::size_t length = std::min(text.size(), kNameLengthMax);
  // memmove permits `text` to overlap `name`.
  std::memmove(name, text.data(), length);
  name[length] = '\0';
}
