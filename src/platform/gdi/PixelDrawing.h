#pragma once
// The pixel rules of the drawing contexts, on Format_RGB32 images.

#include <QImage>
#include <QPoint>
#include <QRect>

namespace gdi {

// A line from `from` to `to` as the window system draws it: a pen 1 pixel wide leaves out the
// last point; a wider one is round and covers both ends, so that a line of no length is a disc
// `width` pixels across. Returns the part of the image that may have changed.
QRect DrawLine(QImage& image, QPoint from, QPoint to, int width, QRgb colour);
// The same, leaving out whatever lies outside `clip`.
QRect DrawLine(QImage& image, QPoint from, QPoint to, int width, QRgb colour, const QRect& clip);

// Copies the block `from` of `source` to `to` in `target`, 1:1, leaving out whatever lies
// outside either image. Returns the part of `target` written.
QRect CopyPixels(const QImage& source, const QRect& from, QImage& target, QPoint to);

}  // namespace gdi
