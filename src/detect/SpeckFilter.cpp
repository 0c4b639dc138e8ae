/*
 * Clears small groups of changed pixels in place, in a picture whose rows follow each other
 * without padding, and returns how many changed pixels are left. Filter labels the pixels in one
 * pass, merging labels through Join, then counts the pixels per root and zeroes those of groups
 * under `minimumSpeck`.
 */
#include "detect/SpeckFilter.h"

#include <cstring>

namespace {

// Runs of unchanged pixels are passed eight at a time.
int NextChanged(const BYTE* row, int from, int width) {
  int x = from;
  while (x + 8 <= width) {
    std::uint64_t word;
    std::memcpy(&word, row + x, sizeof word);
    if (word != 0) break;
    x += 8;
  }
  while (x < width && row[x] == 0) ++x;
  return x;
}

}  // namespace

std::uint32_t SpeckFilter::Root(std::uint32_t label) {
  while (parents_[label] != label) {
    // Pointing a label at its grandparent shortens the chain for later lookups.
    parents_[label] = parents_[parents_[label]];
    label = parents_[label];
  }
  return label;
}

void SpeckFilter::Join(std::uint32_t a, std::uint32_t b) {
  a = Root(a);
  b = Root(b);
  if (a == b) return;
  if (a > b) std::swap(a, b);
  parents_[b] = a;
}

std::int32_t SpeckFilter::Filter(BYTE* changed, int width, int height, int minimumSpeck) {
  if (width <= 0 || height <= 0) return 0;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  labels_.resize(pixels);
  parents_.assign(1, 0);
  // The first pass gives each changed pixel the label of a changed neighbour above or to its
  // left, joining labels that meet; only changed pixels' labels are ever read.
  for (int y = 0; y < height; ++y) {
    const BYTE* row = changed + static_cast<std::size_t>(y) * width;
    const BYTE* above = y > 0 ? row - width : nullptr;
    std::uint32_t* labelRow = labels_.data() + static_cast<std::size_t>(y) * width;
    const std::uint32_t* labelAbove = y > 0 ? labelRow - width : nullptr;
    for (int x = NextChanged(row, 0, width); x < width; x = NextChanged(row, x + 1, width)) {
      std::uint32_t label = 0;
      const auto take = [&](std::uint32_t neighbour) {
        // The arms of a U start as labels 1 and 2; the pixel that touches both keeps the one it
        // finds first, and Join sets parents_[2] to 1.
        if (label == 0) label = neighbour;
        else if (neighbour != label) Join(label, neighbour);
      };
      if (x > 0 && row[x - 1]) take(labelRow[x - 1]);
      if (above) {
        // The neighbours to the right and below come later in the scan and look back at this pixel
        // themselves.
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          if (nx >= 0 && nx < width && above[nx]) take(labelAbove[nx]);
        }
      }
      if (label == 0) {
        label = static_cast<std::uint32_t>(parents_.size());
        parents_.push_back(label);
      }
      labelRow[x] = label;
    }
  }
  sizes_.assign(parents_.size(), 0);
  const int all = static_cast<int>(pixels);
  for (int i = NextChanged(changed, 0, all); i < all; i = NextChanged(changed, i + 1, all))
    ++sizes_[Root(labels_[static_cast<std::size_t>(i)])];
  std::int32_t counted = 0;
  // A pass of its own, because a group's size is known only once its last pixel is counted.
  // Zeroing pixel i does not disturb the scan, which goes on from i + 1.
  for (int i = NextChanged(changed, 0, all); i < all; i = NextChanged(changed, i + 1, all)) {
    if (sizes_[Root(labels_[static_cast<std::size_t>(i)])] >= static_cast<std::uint32_t>(minimumSpeck)) ++counted;
    else changed[i] = 0;
  }
  return counted;
}
