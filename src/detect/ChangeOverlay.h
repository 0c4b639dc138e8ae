#pragma once
// What show_changes draws over the live video during a run: the outline of the painted area
// and the changed pixels that the last test counted, so that a person tuning the detector sees
// what it sees.

#include <vector>

#include "area/AreaMask.h"
#include "detect/PixelRun.h"

class ChangeOverlay {
 public:
  // At START: the area's outline alone.
  void Begin(const AreaMask& mask);
  // After a test: the outline and the `changed` pixels (empty when the test compared nothing).
  void Show(const std::vector<PixelRun>& changed);
  // At STOP: nothing is drawn any more. Does nothing when nothing was drawn.
  void End();

 private:
  void Draw();

  int width_ = 0;
  int height_ = 0;
  std::vector<BYTE> outline_;  // kOutlineMark on the selected cells at the area's edge
  std::vector<BYTE> marks_;
  bool drawn_ = false;
};

extern ChangeOverlay changeOverlay;
