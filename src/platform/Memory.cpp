#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void KeepFreedMemoryForReuse() {
  // Above the largest frame pair of a 1920x1080 camera, well below any machine's memory.
  constexpr int kLargeBlock = 64 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, 2 * kLargeBlock);
}

}  // namespace platform
