#pragma once
// Basic types of the graphics layer that the shared platform types do not have yet.

#include <cstdint>

using LONG = std::int32_t;

// What a graphics object holds, or null while it holds nothing.
using HGDIOBJ = const void*;
