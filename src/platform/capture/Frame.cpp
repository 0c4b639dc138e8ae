#include "platform/capture/Frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capture {
namespace {

constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

void PutU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  PutU16(at, static_cast<std::uint16_t>(value));
  PutU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

bool FrameIsWhole(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  const auto rowBytes = 3 * static_cast<std::uint64_t>(frame.width);
  return static_cast<std::uint64_t>(frame.stride) >= rowBytes &&
         frame.pixels.size() >= static_cast<std::uint64_t>(frame.stride) * frame.height;
}

// The whole file in memory: headers, then the rows bottom-up, each padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const Frame& frame, std::size_t rowSize, std::uint32_t imageSize) {
  std::vector<std::uint8_t> file(kPixelOffset + imageSize, 0);
  std::uint8_t* header = file.data();
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, static_cast<std::uint32_t>(file.size()));  // bfSize
  PutU32(header + 10, kPixelOffset);                              // bfOffBits
  std::uint8_t* info = header + kFileHeaderSize;
  PutU32(info + 0, kInfoHeaderSize);                              // biSize
  PutU32(info + 4, static_cast<std::uint32_t>(frame.width));      // biWidth
  PutU32(info + 8, static_cast<std::uint32_t>(frame.height));     // biHeight > 0: bottom-up
  PutU16(info + 12, 1);                                           // biPlanes
  PutU16(info + 14, 24);                                          // biBitCount
  PutU32(info + 20, imageSize);                                   // biSizeImage
  // biCompression (BI_RGB), the resolutions and the colour counts stay 0.

  const std::size_t rowBytes = 3 * static_cast<std::size_t>(frame.width);
  std::uint8_t* out = file.data() + kPixelOffset;
  for (int y = frame.height - 1; y >= 0; --y, out += rowSize) {
    const std::uint8_t* row = frame.Row(y);
    std::copy(row, row + rowBytes, out);
  }
  return file;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// A name beside the target that no other writer of this process or another one uses.
std::string TemporaryNameFor(const std::string& fileName) {
  static std::atomic<unsigned> counter{0};
  return fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

bool SaveFrameAsBmp(const Frame& frame, const std::string& fileName) {
  if (!FrameIsWhole(frame) || fileName.empty()) return false;
  const std::uint64_t rowSize = (3 * static_cast<std::uint64_t>(frame.width) + 3) / 4 * 4;
  const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(frame.height);
  if (imageSize > UINT32_MAX - kPixelOffset) return false;  // bfSize is 32 bits
  const std::vector<std::uint8_t> bytes =
      EncodeBmp(frame, static_cast<std::size_t>(rowSize), static_cast<std::uint32_t>(imageSize));

  // Written beside the target and renamed, so that readers never see half a file and a
  // failure leaves no file of that name.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameFor(fileName);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace capture
