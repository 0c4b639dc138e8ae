#include "detect/SmallGroupFilter.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

// One bit per byte of the eight at `bytes`, at the byte's lowest bit: set for a non-zero byte.
std::uint64_t NonZeroBytes(const BYTE* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  // Each byte's bits folded into its lowest one.
  word |= word >> 4;
  word |= word >> 2;
  word |= word >> 1;
  return word & kLowBits;
}

}  // namespace

std::uint32_t SmallGroupFilter::Root(std::uint32_t label) {
  while (parents_[label] != label) {
    parents_[label] = parents_[parents_[label]];
    label = parents_[label];
  }
  return label;
}

void SmallGroupFilter::Join(std::uint32_t a, std::uint32_t b) {
  a = Root(a);
  b = Root(b);
  if (a == b) return;
  if (a > b) std::swap(a, b);
  parents_[b] = a;
}

// Appends the row's runs; eight unchanged pixels are passed at a time.
void SmallGroupFilter::FindRuns(const BYTE* row, int y, int width) {
  int x = 0;
  int runFirst = -1;
  const auto close = [&](int end) {
    runs_.push_back({y, runFirst, end, 0});
    runFirst = -1;
  };
  for (; x + 8 <= width; x += 8) {
    std::uint64_t set = NonZeroBytes(row + x);
    if (runFirst < 0 && set == 0) continue;
    if (runFirst >= 0 && set == kLowBits) continue;
    int at = 0;
    while (at < 8) {
      // Bits from `at` on: the next change between changed and unchanged.
      const std::uint64_t rest = (runFirst < 0 ? set : ~set & kLowBits) >> (8 * at);
      if (rest == 0) break;
      at += std::countr_zero(rest) / 8;
      if (runFirst < 0) runFirst = x + at;
      else close(x + at);
    }
  }
  for (; x < width; ++x) {
    if (row[x] != 0 && runFirst < 0) runFirst = x;
    else if (row[x] == 0 && runFirst >= 0) close(x);
  }
  if (runFirst >= 0) close(width);
}

std::int32_t SmallGroupFilter::Filter(BYTE* changed, int width, int height, int minimumSpeck) {
  if (width <= 0 || height <= 0) return 0;
  runs_.clear();
  parents_.assign(1, 0);
  std::size_t above = 0;  // the first run of the row above
  for (int y = 0; y < height; ++y) {
    const std::size_t here = runs_.size();
    FindRuns(changed + static_cast<std::size_t>(y) * width, y, width);
    // Runs of the row above that reach a run's columns or the one on either side touch it.
    std::size_t next = above;
    const std::size_t aboveEnd = here;
    for (std::size_t i = here; i < runs_.size(); ++i) {
      Run& run = runs_[i];
      while (next < aboveEnd && runs_[next].end < run.first) ++next;
      for (std::size_t j = next; j < aboveEnd && runs_[j].first <= run.end; ++j) {
        if (run.label == 0) run.label = runs_[j].label;
        else Join(run.label, runs_[j].label);
      }
      if (run.label == 0) {
        run.label = static_cast<std::uint32_t>(parents_.size());
        parents_.push_back(run.label);
      }
    }
    above = here;
  }
  sizes_.assign(parents_.size(), 0);
  for (Run& run : runs_) {
    run.label = Root(run.label);
    sizes_[run.label] += static_cast<std::uint32_t>(run.end - run.first);
  }
  std::int32_t counted = 0;
  for (const Run& run : runs_) {
    if (sizes_[run.label] >= static_cast<std::uint32_t>(minimumSpeck)) {
      counted += run.end - run.first;
    } else {
      std::memset(changed + static_cast<std::size_t>(run.row) * width + run.first, 0,
                  static_cast<std::size_t>(run.end - run.first));
    }
  }
  return counted;
}
