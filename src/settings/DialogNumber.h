#pragma once
// How a number typed into a dialog's edit becomes a stored option.

#include <cstdint>
#include <string_view>

// Read as the C library's atol reads it: leading white space, an optional sign, then decimal
// digits up to the first other character; no digits give 0. The low 16 bits of that value,
// taken as a signed number, are kept, and a value below 1 becomes 1. Any number of digits is
// read without overflow: the low 16 bits are always those of the value as written, so 70000
// gives 4464 and so does 4295037296 (70000 + 2^32).
std::int16_t ReadDialogNumber(std::string_view text);
