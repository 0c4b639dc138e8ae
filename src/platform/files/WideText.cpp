/*
 * Turns little-endian 16-bit code units into UTF-8, one code point per pass of the loop.
 * Utf8FromUtf16 builds each unit from two bytes and joins surrogate pairs, then hands the code
 * point to AppendUtf8, which picks a length of 1 to 4 bytes by its value.
 */
#include "platform/files/WideText.h"

#include <cstdint>

namespace {

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string Utf8FromUtf16(const unsigned char* bytes, std::size_t characters) {
  auto unitAt = [bytes](std::size_t index) {
    return static_cast<std::uint32_t>(bytes[2 * index]) |
           (static_cast<std::uint32_t>(bytes[2 * index + 1]) << 8);
  };
  std::string text;
  text.reserve(characters);
  for (std::size_t i = 0; i < characters; ++i) {
    std::uint32_t code = unitAt(i);
    // The index test comes before the second unitAt, so a high surrogate in last place reads
    // nothing past the input and falls through to '?'.
    if (IsHighSurrogate(code) && i + 1 < characters && IsLowSurrogate(unitAt(i + 1))) {
      // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      text += '?';
      continue;
    }
    AppendUtf8(text, code);
  }
  return text;
}
