#include "platform/gdi/PixelDrawing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gdi {

namespace {

// Visits the points of the line from `from` to `to` (Bresenham), the end point included or
// not. 64-bit error terms, so that no coordinate overflows them.
template <class Visit>
void WalkLine(QPoint from, QPoint to, bool withEnd, Visit visit) {
  std::int64_t x = from.x(), y = from.y();
  const std::int64_t dx = std::abs(std::int64_t{to.x()} - x), dy = -std::abs(std::int64_t{to.y()} - y);
  const int stepX = from.x() < to.x() ? 1 : -1, stepY = from.y() < to.y() ? 1 : -1;
  std::int64_t error = dx + dy;
  while (x != to.x() || y != to.y()) {
    visit(static_cast<int>(x), static_cast<int>(y));
    const std::int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y += stepY;
    }
  }
  if (withEnd) visit(to.x(), to.y());
}

// Fills row y from left to right, both included, within `bounds` (inside the image).
void Fill(QImage& image, const QRect& bounds, int y, int left, int right, QRgb colour) {
  if (y < bounds.top() || y > bounds.bottom()) return;
  left = std::max(left, bounds.left());
  right = std::min(right, bounds.right());
  if (left > right) return;
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
  std::fill(row + left, row + right + 1, colour);
}

// The round pen's dot: a disc `width` pixels across whose box starts width / 2 left of and
// above the point. Row j of the box is filled from column inset[j] to width - 1 - inset[j]:
// the pixels whose centres lie inside the disc.
class Disc {
 public:
  explicit Disc(int width) : width_(width), inset_(static_cast<std::size_t>(width)) {
    const std::int64_t w = width;
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t dy = 2 * j + 1 - w;
      std::int64_t i = 0;
      while (i < w / 2 && (2 * i + 1 - w) * (2 * i + 1 - w) + dy * dy >= w * w) ++i;
      inset_[static_cast<std::size_t>(j)] = static_cast<int>(i);
    }
  }

  void Stamp(QImage& image, const QRect& bounds, int x, int y, QRgb colour) const {
    const int left = x - width_ / 2, top = y - width_ / 2;
    for (int j = 0; j < width_; ++j) {
      const int inset = inset_[static_cast<std::size_t>(j)];
      Fill(image, bounds, top + j, left + inset, left + width_ - 1 - inset, colour);
    }
  }

 private:
  int width_;
  std::vector<int> inset_;
};

}  // namespace

QRect DrawLine(QImage& image, QPoint from, QPoint to, int width, QRgb colour) {
  return DrawLine(image, from, to, width, colour, image.rect());
}

QRect DrawLine(QImage& image, QPoint from, QPoint to, int width, QRgb colour, const QRect& clip) {
  const QRect bounds = clip.intersected(image.rect());
  if (image.isNull() || bounds.isEmpty()) return {};
  if (width <= 1) {
    WalkLine(from, to, false, [&](int x, int y) { Fill(image, bounds, y, x, x, colour); });
  } else {
    // A round pen sweeps its dot along the line, ends included.
    const Disc disc(width);
    WalkLine(from, to, true, [&](int x, int y) { disc.Stamp(image, bounds, x, y, colour); });
  }
  const int reach = width / 2 + 1;
  return QRect(from, to).normalized().adjusted(-reach, -reach, reach, reach).intersected(bounds);
}

QRect CopyPixels(const QImage& source, const QRect& from, QImage& target, QPoint to) {
  // Clip the block to the source, then what remains of it to the target.
  const QRect readable = from.intersected(source.rect());
  const QPoint shift = to - from.topLeft();
  const QRect written = readable.translated(shift).intersected(target.rect());
  if (written.isEmpty()) return {};
  const QRect read = written.translated(-shift);
  const std::size_t rowBytes = static_cast<std::size_t>(written.width()) * sizeof(QRgb);
  // Within one image an overlapping block is copied from the far end first.
  const bool upwards = &source == &target && written.top() > read.top();
  for (int i = 0; i < written.height(); ++i) {
    const int row = upwards ? written.height() - 1 - i : i;
    QRgb* into = reinterpret_cast<QRgb*>(target.scanLine(written.top() + row)) + written.left();
    const QRgb* out = reinterpret_cast<const QRgb*>(source.constScanLine(read.top() + row)) + read.left();
    std::memmove(into, out, rowBytes);
  }
  return written;
}

}  // namespace gdi
