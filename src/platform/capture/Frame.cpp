#include "platform/capture/Frame.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace capture {

FramePixels::FramePixels(std::vector<std::uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  data_ = owned->data();
  size_ = owned->size();
  owner_ = std::move(owned);
}

bool Frame::IsWhole() const {
  if (width <= 0 || height <= 0 || width > kLargestFrameSide || height > kLargestFrameSide) return false;
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || pixels.data() == nullptr) return false;
  const auto rowBytes = static_cast<std::uint64_t>(bytesPerPixel) * static_cast<std::uint64_t>(width);
  if (stride < 0 || static_cast<std::uint64_t>(stride) < rowBytes) return false;
  return static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) + rowBytes <= pixels.size();
}

void PackRowToBgr(const Frame& frame, int y, std::uint8_t* out) {
  const std::uint8_t* in = frame.Row(y);
  if (frame.bytesPerPixel == 3) {
    std::memcpy(out, in, 3 * static_cast<std::size_t>(frame.width));
    return;
  }
  // Each pixel is copied whole, and the next one overwrites its unused byte; the last pixel
  // takes three bytes, so nothing is written past the row.
  const int last = frame.width - 1;
  for (int x = 0; x < last; ++x) std::memcpy(out + 3 * x, in + 4 * x, 4);
  std::memcpy(out + 3 * last, in + 4 * last, 3);
}

namespace {

constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
using BmpHeaders = std::array<std::uint8_t, kPixelOffset>;

// bfSize is 32 bits; no frame that IsWhole can exceed it.
static_assert((3 * static_cast<std::uint64_t>(kLargestFrameSide) + 3) / 4 * 4 * kLargestFrameSide <=
              UINT32_MAX - kPixelOffset);

// Rows go to the file in batches of this many, with one gather write per batch.
constexpr int kRowsPerWrite = 64;

void PutU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  PutU16(at, static_cast<std::uint16_t>(value));
  PutU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

BmpHeaders HeadersFor(const Frame& frame, std::uint32_t imageSize) {
  BmpHeaders headers{};
  std::uint8_t* file = headers.data();
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file + 2, static_cast<std::uint32_t>(kPixelOffset + imageSize));  // bfSize
  PutU32(file + 10, kPixelOffset);                                         // bfOffBits
  std::uint8_t* info = file + kFileHeaderSize;
  PutU32(info + 0, kInfoHeaderSize);                          // biSize
  PutU32(info + 4, static_cast<std::uint32_t>(frame.width));  // biWidth
  PutU32(info + 8, static_cast<std::uint32_t>(frame.height)); // biHeight > 0: bottom-up
  PutU16(info + 12, 1);                                       // biPlanes
  PutU16(info + 14, 24);                                      // biBitCount
  PutU32(info + 20, imageSize);                               // biSizeImage
  // biCompression (BI_RGB), the resolutions and the colour counts stay 0.
  return headers;
}

// writev() may write less than asked; the rest follows from where it stopped.
bool WriteAll(int fd, iovec* vectors, int count) {
  while (count > 0) {
    const ssize_t written = ::writev(fd, vectors, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    auto done = static_cast<std::size_t>(written);
    for (; count > 0 && done >= vectors->iov_len; ++vectors, --count) done -= vectors->iov_len;
    if (count > 0) {
      vectors->iov_base = static_cast<std::uint8_t*>(vectors->iov_base) + done;
      vectors->iov_len -= done;
    }
  }
  return true;
}

// The headers, then the rows bottom-up, each padded with zeros to a multiple of 4 bytes. Rows
// of 3 bytes per pixel are written straight from the frame; wider pixels are packed once, a
// batch of rows at a time.
bool WriteBmp(int fd, const Frame& frame) {
  static constexpr std::uint8_t kPadding[3] = {};
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(frame.width);
  const std::size_t padding = (4 - rowBytes % 4) % 4;
  BmpHeaders headers = HeadersFor(frame, static_cast<std::uint32_t>((rowBytes + padding) * frame.height));

  std::unique_ptr<std::uint8_t[]> packed;
  if (frame.bytesPerPixel != 3) packed.reset(new std::uint8_t[kRowsPerWrite * rowBytes]);
  std::array<iovec, 1 + 2 * kRowsPerWrite> vectors;
  int count = 0;
  vectors[count++] = {headers.data(), headers.size()};
  int inBatch = 0;
  for (int y = frame.height - 1; y >= 0; --y) {
    // writev() only reads through iov_base.
    auto* row = const_cast<std::uint8_t*>(frame.Row(y));
    if (packed) {
      row = packed.get() + static_cast<std::size_t>(inBatch) * rowBytes;
      PackRowToBgr(frame, y, row);
    }
    vectors[count++] = {row, rowBytes};
    if (padding > 0) vectors[count++] = {const_cast<std::uint8_t*>(kPadding), padding};
    if (++inBatch == kRowsPerWrite || y == 0) {
      if (!WriteAll(fd, vectors.data(), count)) return false;
      count = 0;
      inBatch = 0;
    }
  }
  return true;
}

// A name beside the target that no other writer of this process or another one uses.
std::string TemporaryNameFor(const std::string& fileName) {
  static std::atomic<unsigned> counter{0};
  return fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

FrameSaveResult SaveFrameAsBmp(const Frame& frame, const std::string& fileName) {
  if (!frame.IsWhole() || fileName.empty()) return {};

  // Written beside the target and renamed, so that readers never see half a file and a
  // failure leaves the old file whole.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameFor(fileName);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return {false, errno};
  }
  if (fd < 0) return {false, EEXIST};
  errno = EIO;  // a write that returns 0 sets none
  bool done = WriteBmp(fd, frame);
  int error = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    ::unlink(temporary.c_str());
    return {false, error};
  }
  return {true, 0};
}

}  // namespace capture
