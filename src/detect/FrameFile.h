#pragma once
// A frame file read whole into memory for one comparison.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "platform/WindowsTypes.h"

// A BMP file from its info header (byte 14) to its end.
struct FrameBlock {
  std::unique_ptr<BYTE[]> bytes;
  std::size_t size = 0;

  [[nodiscard]] std::span<const BYTE> View() const { return {bytes.get(), size}; }
};

// Nothing when the file cannot be opened, does not start with "BM", cannot be read to its end,
// is larger than any camera frame, or there is no memory for it.
[[nodiscard]] std::optional<FrameBlock> ReadFrameFile(const char* fileName);
