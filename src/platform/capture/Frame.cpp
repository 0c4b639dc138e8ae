#include "platform/capture/Frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// The first three bytes of each of `count` four-byte pixels.
void PackPixelByPixel(const std::uint8_t* in, std::uint8_t* out, int count) {
  for (int x = 0; x < count; ++x) {
    out[3 * x] = in[4 * x];
    out[3 * x + 1] = in[4 * x + 1];
    out[3 * x + 2] = in[4 * x + 2];
  }
}

#if defined(__x86_64__)

// Four pixels per shuffle, three times as fast as the compiler's own loop. Each store writes 16
// bytes of which the last 4 are the next pixels' place, so the shuffles stop 6 pixels before the
// row's end and the rule packs the rest.
[[gnu::target("ssse3")]] void PackByShuffles(const std::uint8_t* in, std::uint8_t* out, int width) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(pixels, order));
  }
  PackPixelByPixel(in + 4 * x, out + 3 * x, width - x);
}

// Chosen at the first call, not by a loader resolver: those run before a sanitizer's runtime
// is ready.
void PackFourBytePixels(const std::uint8_t* in, std::uint8_t* out, int width) {
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles) {
    PackByShuffles(in, out, width);
  } else {
    PackPixelByPixel(in, out, width);
  }
}

#else

void PackFourBytePixels(const std::uint8_t* in, std::uint8_t* out, int width) { PackPixelByPixel(in, out, width); }

#endif

}  // namespace

void PackRowToBgr(const Frame& frame, int y, std::uint8_t* out) {
  if (frame.bytesPerPixel == 3) {
    std::memcpy(out, frame.Row(y), 3 * static_cast<std::size_t>(frame.width));
  } else {
    PackFourBytePixels(frame.Row(y), out, frame.width);
  }
}

namespace {

constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
using BmpHeaders = std::array<std::uint8_t, kPixelOffset>;

// bfSize is 32 bits; no frame that IsWhole can exceed it.
static_assert((3 * static_cast<std::uint64_t>(kLargestFrameSide) + 3) / 4 * 4 * kLargestFrameSide <=
              UINT32_MAX - kPixelOffset);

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

// write() may write less than asked; the rest follows from where it stopped.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The whole file in memory: the headers, then the rows bottom-up, each padded with zeros to a
// multiple of 4 bytes. Null when there is no memory for it.
std::unique_ptr<std::uint8_t[]> BmpFileOf(const Frame& frame, std::size_t& size) {
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(frame.width);
  const std::size_t padding = (4 - rowBytes % 4) % 4;
  const std::size_t imageSize = (rowBytes + padding) * static_cast<std::size_t>(frame.height);
  size = kPixelOffset + imageSize;
  // Not zeroed: every byte is written below, and zeroing a frame costs as much as packing it.
  std::unique_ptr<std::uint8_t[]> file(new (std::nothrow) std::uint8_t[size]);
  if (!file) return nullptr;
  const BmpHeaders headers = HeadersFor(frame, static_cast<std::uint32_t>(imageSize));
  std::memcpy(file.get(), headers.data(), headers.size());
  std::uint8_t* row = file.get() + kPixelOffset;
  for (int y = frame.height - 1; y >= 0; --y) {
    PackRowToBgr(frame, y, row);
    std::memset(row + rowBytes, 0, padding);
    row += rowBytes + padding;
  }
  return file;
}

// A name beside the target that no other writer of this process or another one uses.
std::string TemporaryNameFor(const std::string& fileName) {
  static std::atomic<unsigned> counter{0};
  return fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Written beside the target and renamed, so that readers never see half a file and a failure
// leaves the old file whole; `failure` receives the errno of the step that failed.
std::shared_ptr<const SavedFrameFile> WriteBmpInPlaceOf(const Frame& frame, const std::string& fileName, int& failure) {
  std::size_t size = 0;
  std::unique_ptr<std::uint8_t[]> bytes = BmpFileOf(frame, size);
  if (!bytes) {
    failure = ENOMEM;
    return nullptr;
  }
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryNameFor(fileName);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      failure = errno;
      return nullptr;
    }
  }
  if (fd < 0) {
    failure = EEXIST;
    return nullptr;
  }
  errno = EIO;  // a write that returns 0 sets none
  std::shared_ptr<const SavedFrameFile> saved;
  if (WriteAll(fd, bytes.get(), size)) saved = SavedFrameFile::Of(std::move(bytes), size, fd);
  failure = errno;
  if (::close(fd) != 0 && saved) {
    failure = errno;
    saved.reset();
  }
  if (saved && std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    failure = errno;
    saved.reset();
  }
  if (!saved) ::unlink(temporary.c_str());
  return saved;
}

}  // namespace

std::shared_ptr<const SavedFrameFile> SaveFrameAsBmp(const Frame& frame, const std::string& fileName, int* error) {
  int failure = 0;
  std::shared_ptr<const SavedFrameFile> saved;
  if (frame.IsWhole() && !fileName.empty()) saved = WriteBmpInPlaceOf(frame, fileName, failure);
  if (error) *error = saved ? 0 : failure;
  return saved;
}

}  // namespace capture
