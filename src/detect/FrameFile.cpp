#include "detect/FrameFile.h"

#include <cstdint>
#include <new>

#include "platform/files/File.h"

namespace {

// BITMAPFILEHEADER: 14 bytes, of which only the signature "BM" is used.
constexpr UINT kFileHeaderSize = 14;

// Well above any camera frame (8192 x 8192 at 32 bits is 256 MiB), and inside one read.
constexpr std::uint64_t kLargestBlock = std::uint64_t{1} << 30;

}  // namespace

std::optional<FrameBlock> ReadFrameFile(const char* fileName) {
  CFile file;
  if (!file.Open(fileName, CFile::modeRead)) return std::nullopt;
  BYTE header[kFileHeaderSize];
  if (file.Read(header, kFileHeaderSize) != kFileHeaderSize) return std::nullopt;
  if (header[0] != 'B' || header[1] != 'M') return std::nullopt;

  const std::uint64_t length = file.GetLength();
  if (length < kFileHeaderSize || length - kFileHeaderSize > kLargestBlock) return std::nullopt;
  const auto size = static_cast<UINT>(length - kFileHeaderSize);
  FrameBlock block{std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size]), size};
  if (!block.bytes) return std::nullopt;
  if (file.Read(block.bytes.get(), size) != size) return std::nullopt;
  return block;
}
