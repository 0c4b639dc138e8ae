#pragma once
// Changed pixels that lie alone or in small groups (leaves, rain, insects, sensor specks) are
// taken out: a changed pixel counts only in a group of at least `minimumSpeck` changed pixels
// that touch, sideways or at a corner.

#include <cstdint>
#include <vector>

#include "detect/PixelRun.h"
#include "platform/WindowsTypes.h"

class SmallGroupFilter {
 public:
  // Begin, then every row of the picture in turn, from the top or from the bottom, each while
  // it is still in the cache (`width` bytes, non-zero for a changed pixel), then Finish: `kept`
  // gets the runs of the changed pixels in groups of at least `minimumSpeck`, in the order
  // the rows came, and the count of those pixels is returned.
  void Begin();
  void AddRow(const BYTE* row, int y, int width);
  std::int32_t Finish(int minimumSpeck, std::vector<PixelRun>& kept);

 private:
  // Changed pixels side by side in one row, grouped as a whole: the work goes with the runs,
  // not with the picture's pixels.
  struct Run {
    PixelRun pixels;
    std::uint32_t label;
  };

  std::uint32_t Root(std::uint32_t label);
  void Join(std::uint32_t a, std::uint32_t b);
  void FindRuns(const BYTE* row, int y, int width);

  // Kept from one frame to the next, so that a filter allocates only when the size grows.
  std::vector<Run> runs_;
  std::vector<std::uint32_t> parents_;  // per label: the label it joined, itself for a root
  std::vector<std::uint32_t> sizes_;    // per root: its group's pixels
  std::size_t above_ = 0;               // the first run of the row added last
};
