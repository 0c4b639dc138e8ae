#pragma once
// Methods timed side by side. Each round runs every method once, starting with a different one
// each round, so that whatever else the machine does slows them alike and their ratio holds.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace bench {

struct Spread {
  double min = 0.0;
  double median = 0.0;
  double max = 0.0;
};

inline Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// Seconds per call: result[method][round]. One warm-up call each goes first.
inline std::vector<std::vector<double>> TimeInRounds(const std::vector<std::function<void()>>& methods,
                                                      int rounds) {
  using Clock = std::chrono::steady_clock;
  for (const auto& method : methods) method();
  std::vector<std::vector<double>> seconds(methods.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < methods.size(); ++i) {
      const std::size_t m = (static_cast<std::size_t>(round) + i) % methods.size();
      const auto start = Clock::now();
      methods[m]();
      seconds[m].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  return seconds;
}

// The ratio of two methods' times, round by round.
inline Spread RatioSpread(const std::vector<double>& numerator, const std::vector<double>& denominator) {
  std::vector<double> ratios(numerator.size());
  for (std::size_t round = 0; round < numerator.size(); ++round) ratios[round] = numerator[round] / denominator[round];
  return SpreadOf(std::move(ratios));
}

}  // namespace bench
