#pragma once
// Strings of 16-bit characters, as some writers of archives store them, turned into the
// platform's 8-bit text (UTF-8).

#include <cstddef>
#include <string>

// `characters` little-endian UTF-16 code units at `bytes`. A surrogate without its partner
// has no 8-bit form and becomes '?'.
std::string Utf8FromUtf16(const unsigned char* bytes, std::size_t characters);
