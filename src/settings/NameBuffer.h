#pragma once
// File names are held in buffers of 200 characters: at most 199 characters and always a
// terminator.

#include <cstddef>
#include <string_view>

constexpr std::size_t kNameBufferSize = 200;
constexpr std::size_t kNameLengthMax = kNameBufferSize - 1;

// Copies the first 199 characters of `text` at most, followed by a terminator.
void CopyName(char (&name)[kNameBufferSize], std::string_view text);
