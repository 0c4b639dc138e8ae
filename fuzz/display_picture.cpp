// Seeds: bmp
// A BMP file from anywhere, as the picture viewer and the area dialog load it: no read
// outside the file's block whatever its header says, and a picture it accepts has the size
// the header gives, a palette of at most 256 entries, and draws.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "WorkFiles.h"
#include "area/DisplayPicture.h"

namespace {

constexpr char kPictureFile[] = "PICTURE.BMP";

void Require(bool condition) {
  if (!condition) std::abort();
}

std::int32_t Int32At(const std::uint8_t* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

std::int32_t Int16At(const std::uint8_t* at) { return at[0] | at[1] << 8; }

// The sides the information header gives: 16-bit ones in the 12-byte OS/2 1.x header.
struct Sides {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
Sides SidesOf(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kInfo = 14;
  Require(size >= kInfo + 12);
  if (Int32At(data + kInfo) == 12) return {Int16At(data + kInfo + 4), Int16At(data + kInfo + 6)};
  Require(size >= kInfo + 16);
  return {Int32At(data + kInfo + 4), std::abs(static_cast<std::int64_t>(Int32At(data + kInfo + 8)))};
}

// A small window-like drawing to draw the picture into.
CDC& Screen() {
  static CBitmap canvas;
  static CDC screen;
  if (canvas.GetSafeHandle() == nullptr) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = -64;
    info.bmiHeader.biBitCount = 32;
    static const std::uint8_t black[64 * 64 * 4] = {};
    Require(canvas.CreateDIBitmap(info, std::span<const BYTE>(black)) != FALSE);
    screen.CreateCompatibleDC(nullptr);
    screen.SelectObject(&canvas);
  }
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InWorkFolder folder;
  WriteWorkFile(kPictureFile, data, size);
  CDC& screen = Screen();

  if (!LoadDisplayPicture(screen, kPictureFile)) return 0;

  const Sides sides = SidesOf(data, size);
  BITMAP picture;
  Require(displayPicture.bitmap.GetBitmap(&picture) != 0);
  Require(picture.bmWidth == sides.width);
  Require(picture.bmHeight == sides.height);
  Require(displayPicture.palette.GetEntryCount() <= 256);

  RECT drawn;
  DrawPictureTopLeft(screen, drawn);
  Require(drawn.left == 0 && drawn.top == 0 && drawn.right == picture.bmWidth && drawn.bottom == picture.bmHeight);
  const COLORREF corner = displayPicture.memoryDC.GetPixel(0, 0);
  Require(corner != CLR_INVALID);
  if (picture.bmWidth <= 54 && picture.bmHeight <= 34) {
    // Within the canvas: the copy at (10, 30) shows the picture 1:1.
    Require(screen.GetPixel(10, 30) == corner);
  }
  return 0;
}
