#pragma once
// Changed pixels that lie alone or in small groups (leaves, rain, insects, sensor specks) are
// taken out: a changed pixel counts only in a group of at least `minimumSpeck` changed pixels
// that touch, sideways or at a corner.

#include <cstdint>
#include <vector>

#include "platform/WindowsTypes.h"

class SmallGroupFilter {
 public:
  // `changed`: width * height bytes, row by row, non-zero for a changed pixel. The pixels of
  // smaller groups are cleared; returns how many changed pixels remain.
  std::int32_t Filter(BYTE* changed, int width, int height, int minimumSpeck);

  // The same a row at a time, each while it is still in the cache: Begin, then every row of
  // the picture in turn, from the top or from the bottom, then Finish on the whole picture.
  void Begin();
  void AddRow(const BYTE* row, int y, int width);
  std::int32_t Finish(BYTE* changed, int width, int minimumSpeck);

 private:
  // Changed pixels side by side in one row, grouped as a whole: the work goes with the runs,
  // not with the picture's pixels.
  struct Run {
    int row;
    int first;
    int end;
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
