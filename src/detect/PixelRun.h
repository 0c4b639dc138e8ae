#pragma once
// Pixels side by side in one picture row: columns `first` to `end` - 1 of row `row`, rows
// counted from the top.

struct PixelRun {
  int row = 0;
  int first = 0;
  int end = 0;

  friend bool operator==(const PixelRun&, const PixelRun&) = default;
};
