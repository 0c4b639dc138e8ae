/*
 * Open checks the header and leaves the file at block offset 0; Bytes reads on from there, each
 * read continuing where the window ends. A span from Bytes holds only until the next call, which
 * may move or replace the buffer.
 */
#include "detect/FrameFileWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

bool BlockWindow::Open(const char* name) {
  BYTE header[kFrameFileHeaderSize];
  if (!file_.Open(name, CFile::modeRead) || file_.Read(header, kFrameFileHeaderSize) != kFrameFileHeaderSize)
    return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  const std::uint64_t length = file_.GetLength();
  // The first test keeps the unsigned subtraction from wrapping, the second keeps later read
  // lengths within UINT.
  if (length < kFrameFileHeaderSize || length - kFrameFileHeaderSize > kLargestFrameBlock) return false;
  blockSize_ = length - kFrameFileHeaderSize;
  return true;
}

std::span<const BYTE> BlockWindow::Bytes(std::uint64_t offset, std::size_t count) {
  if (failed_ || offset < start_ || offset + count > blockSize_) return {};
  const std::uint64_t end = start_ + filled_;
  if (offset + count <= end) return {window_.get() + (offset - start_), count};
  // What is still wanted goes to the front of a window that holds all of it.
  const std::uint64_t keepFrom = std::min(offset, end);
  // With 100 bytes held from 0, asking for 50 at 80 keeps 20, which become the window's front.
  const auto kept = static_cast<std::size_t>(end - keepFrom);
  if (count > capacity_) {
    std::unique_ptr<BYTE[]> larger(new (std::nothrow) BYTE[count]);
    if (!larger) return Failed();
    if (kept > 0) std::memcpy(larger.get(), window_.get() + (keepFrom - start_), kept);
    window_ = std::move(larger);
    capacity_ = count;
  } else if (kept > 0) {
    std::memmove(window_.get(), window_.get() + (keepFrom - start_), kept);
  }
  start_ = keepFrom;
  filled_ = kept;
  // Bytes between the window and `offset` (a colour table, a larger header) are dropped.
  while (start_ < offset) {
    // Skipping starts only when nothing was kept, so the window can take the dropped bytes.
    const auto skipped = static_cast<UINT>(std::min<std::uint64_t>(offset - start_, capacity_));
    if (file_.Read(window_.get(), skipped) != skipped) return Failed();
    start_ += skipped;
  }
  // Fills the whole capacity, not just `count`, so that later requests inside it need no read.
  const auto wanted = static_cast<UINT>(std::min<std::uint64_t>(capacity_ - filled_, blockSize_ - (start_ + filled_)));
  if (file_.Read(window_.get() + filled_, wanted) != wanted) return Failed();
  filled_ += wanted;
  return {window_.get(), count};
}

bool BlockWindow::CopyAt(std::uint64_t offset, std::size_t count, BYTE* into) {
  // Subtracting after the first test avoids a sum that could wrap.
  if (offset > blockSize_ || count > blockSize_ - offset || count > kLargestFrameBlock) return false;
  const auto wanted = static_cast<UINT>(count);
  return file_.ReadAt(kFrameFileHeaderSize + offset, into, wanted) == wanted;
}
