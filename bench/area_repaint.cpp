// How long a full repaint of the area selection dialog takes at 1920x1080 with every cell
// selected: one block copy of the held snapshot plus one dot per selected cell.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "area/AreaMask.h"
#include "area/AreaPainting.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A memory context holding a 24-bit picture of the given size.
void MakeCanvas(CDC& context, CBitmap& bitmap, BYTE value) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = kHeight;
  info.bmiHeader.biBitCount = 24;
  const std::vector<BYTE> bits(static_cast<std::size_t>(kWidth) * 3 * kHeight, value);
  if (!bitmap.CreateDIBitmap(info, bits) || !context.CreateCompatibleDC(nullptr)) std::exit(1);
  context.SelectObject(&bitmap);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  CreateAreaMaskOfSize(kWidth, kHeight);
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
  areaPainting.pictureRect = RECT{0, 0, kWidth, kHeight};

  CDC snapshot, window;
  CBitmap snapshotBitmap, windowBitmap;
  MakeCanvas(snapshot, snapshotBitmap, 0x80);
  MakeCanvas(window, windowBitmap, 0x00);

  std::vector<double> milliseconds;
  for (int run = 0; run < 30; ++run) {
    const auto start = std::chrono::steady_clock::now();
    window.BitBlt(0, 0, kWidth, kHeight, &snapshot, 0, 0, SRCCOPY);
    DrawSelectedCells(window);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("1920x1080 fully selected mask: full repaint %.1f ms (median of %zu, fastest %.1f ms)\n",
              milliseconds[milliseconds.size() / 2], milliseconds.size(), milliseconds.front());
  return 0;
}
