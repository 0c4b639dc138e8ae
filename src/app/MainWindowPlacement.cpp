/*
 * Tries two places that leave the video window uncovered, then weighs two overlapping ones by the
 * area they would hide. It only computes a point; moving the window is left to the caller.
 */
#include "app/MainWindowPlacement.h"

#include <algorithm>

namespace {

// Spans that don't meet give 0 rather than a negative length: 0..100 against 150..300 would be
// -50, and two negatives multiplied in CoveredArea would pass for a real area.
int Overlap(int start, int length, int otherStart, int otherEnd) {
  return std::max(0, std::min(start + length, otherEnd) - std::max(start, otherStart));
}

long long CoveredArea(POINT place, int width, int height, const RECT& video) {
  return 1LL * Overlap(place.x, width, video.left, video.right) * Overlap(place.y, height, video.top, video.bottom);
}

}  // namespace

POINT MainWindowPlace(const RECT& video, int width, int height, const RECT& workArea) {
  const bool fitsTall = video.top + height <= workArea.bottom;
  const bool fitsWide = video.left + width <= workArea.right;
  if (video.right + width <= workArea.right && fitsTall) return POINT{video.right, video.top};
  if (video.bottom + height <= workArea.bottom && fitsWide) return POINT{video.left, video.bottom};
  // Neither fits: the main window goes over the video window, in a corner of the work area.
  const POINT atRight{std::max(workArea.left, workArea.right - width), std::max(workArea.top, video.top)};
  const POINT atBottom{std::max(workArea.left, video.left), std::max(workArea.top, workArea.bottom - height)};
  // A tie goes to the right edge.
  return CoveredArea(atRight, width, height, video) <= CoveredArea(atBottom, width, height, video) ? atRight
                                                                                                      : atBottom;
}
