// Once-per-run standard-error lines of a detection run.
#include "detect/RunFailures.h"

#include <bitset>
#include <cstdio>

namespace {

// One bit per kind, sized from the last enumerator: with a kind added after kProtocol this line
// has to change, or `told.test` throws std::out_of_range.
constexpr std::size_t kKinds = static_cast<std::size_t>(RunFailure::kProtocol) + 1;
std::bitset<kKinds> told;

}  // namespace

void TellRunFailure(RunFailure kind, const std::string& what) {
  const auto position = static_cast<std::size_t>(kind);
  if (told.test(position)) return;
  told.set(position);
  std::fprintf(stderr, "quorvane: %s\n", what.c_str());
}

void ForgetRunFailures() { told.reset(); }
