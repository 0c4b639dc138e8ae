#pragma once
// A frame file read front to back in chunks that stay in the cache while they are walked, with
// single rows read at any offset besides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/WindowsTypes.h"
#include "platform/files/File.h"

// BITMAPFILEHEADER: 14 bytes, of which only the signature "BM" is used.
constexpr UINT kFrameFileHeaderSize = 14;

// Well above any camera frame (8192 x 8192 at 32 bits is 256 MiB), and inside one read.
constexpr std::uint64_t kLargestFrameBlock = std::uint64_t{1} << 30;

// Rows are read in chunks of about this many bytes from each file, both files in step, so that
// the walk finds what the read brought in still in the cache.
constexpr std::uint64_t kFrameChunkBytes = 128 * 1024;

// A frame file's block (the file from its info header on), read front to back through a
// window that holds the bytes asked for last.
class BlockWindow {
 public:
  // False when the file cannot be opened, does not start with "BM" or is larger than any
  // camera frame.
  bool Open(const char* name);

  [[nodiscard]] std::uint64_t BlockSize() const { return blockSize_; }

  // Bytes `offset` to `offset` + `count` of the block, never before those asked for last.
  // Empty when they cannot be read or there is no memory for them.
  std::span<const BYTE> Bytes(std::uint64_t offset, std::size_t count);

  // Copies bytes `offset` to `offset` + `count` of the block into `into`, leaving the window
  // as it is; false when they are not all there.
  bool CopyAt(std::uint64_t offset, std::size_t count, BYTE* into);

 private:
  std::span<const BYTE> Failed() {
    failed_ = true;
    return {};
  }

  CFile file_;
  std::uint64_t blockSize_ = 0;
  std::unique_ptr<BYTE[]> window_;
  std::size_t capacity_ = 0;
  std::uint64_t start_ = 0;  // the block offset of the window's first byte
  std::size_t filled_ = 0;
  bool failed_ = false;
};
