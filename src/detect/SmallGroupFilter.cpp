/*
 * Groups changed pixels by union-find over horizontal runs. Begin empties the state, each AddRow
 * appends a row's runs and joins them with the touching runs of the row added before, and Finish
 * sums each group and hands out the runs of the large enough ones. Neighbouring rows have to
 * follow each other, since the row numbers are not compared.
 */
#include "detect/SmallGroupFilter.h"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Bit i set for each non-zero byte i of the 64 at `bytes`.
std::uint64_t NonZeroBytes(const BYTE* bytes) {
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t zeros = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    zeros |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))))
             << (16 * i);
  }
  return ~zeros;
#else
  std::uint64_t set = 0;
  for (int i = 0; i < 64; ++i) set |= static_cast<std::uint64_t>(bytes[i] != 0) << i;
  return set;
#endif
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
  // The smaller root stays the root, so a parent is never larger than its label.
  parents_[b] = a;
}

// Appends the row's runs, 64 pixels at a time: each bit where a pixel differs from the one
// before it starts or ends a run.
void SmallGroupFilter::FindRuns(const BYTE* row, int y, int width) {
  int x = 0;
  int runFirst = -1;
  const auto close = [&](int end) {
    runs_.push_back({{y, runFirst, end}, 0});
    runFirst = -1;
  };
  for (; x + 64 <= width; x += 64) {
    const std::uint64_t set = NonZeroBytes(row + x);
    // The shift lays each pixel's left neighbour on its own bit, and a run still open from the
    // block before fills bit 0. With pixels 2 to 4 set, 0b011100 ^ 0b111000 is 0b100100: bit 2
    // opens the run, bit 5 closes it.
    for (std::uint64_t edges = set ^ ((set << 1) | (runFirst >= 0)); edges != 0; edges &= edges - 1) {
      const int at = x + std::countr_zero(edges);
      if (runFirst < 0) runFirst = at;
      else close(at);
    }
  }
  for (; x < width; ++x) {
    if (row[x] != 0 && runFirst < 0) runFirst = x;
    else if (row[x] == 0 && runFirst >= 0) close(x);
  }
  if (runFirst >= 0) close(width);
}

void SmallGroupFilter::Begin() {
  runs_.clear();
  // Label 0 means "none yet" in AddRow, so its slot is taken here and groups start at 1.
  parents_.assign(1, 0);
  above_ = 0;
}

void SmallGroupFilter::AddRow(const BYTE* row, int y, int width) {
  const std::size_t here = runs_.size();
  FindRuns(row, y, width);
  // Runs of the row added before that reach a run's columns or the one on either side touch it.
  std::size_t next = above_;
  const std::size_t aboveEnd = here;
  for (std::size_t i = here; i < runs_.size(); ++i) {
    Run& run = runs_[i];
    while (next < aboveEnd && runs_[next].pixels.end < run.pixels.first) ++next;
    // `next` stays put, as a wide run above may also touch this row's next run. Ends are
    // exclusive: a run from 2 to 5 above touches one that starts at 5, at the corner.
    for (std::size_t j = next; j < aboveEnd && runs_[j].pixels.first <= run.pixels.end; ++j) {
      if (run.label == 0) run.label = runs_[j].label;
      else Join(run.label, runs_[j].label);
    }
    if (run.label == 0) {
      run.label = static_cast<std::uint32_t>(parents_.size());
      parents_.push_back(run.label);
    }
  }
  above_ = here;
}

std::int32_t SmallGroupFilter::Finish(int minimumSpeck, std::vector<PixelRun>& kept) {
  sizes_.assign(parents_.size(), 0);
  for (Run& run : runs_) {
    // Join changes only `parents_`, so a run may still hold a label that was joined later; the
    // loop below needs the root.
    run.label = Root(run.label);
    sizes_[run.label] += static_cast<std::uint32_t>(run.pixels.end - run.pixels.first);
  }
  kept.clear();
  std::int32_t counted = 0;
  for (const Run& run : runs_) {
    if (sizes_[run.label] < static_cast<std::uint32_t>(minimumSpeck)) continue;
    kept.push_back(run.pixels);
    counted += run.pixels.end - run.pixels.first;
  }
  return counted;
}
