#pragma once
// The framework's string: a plain byte string, 8-bit characters without conversion.

#include <string>

using CString = std::string;

// printf-style formatting into a new string ("%d", "%.2f", ...).
CString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
