#pragma once
// How the process's heap treats large blocks.

namespace platform {
// Keeps freed frame-sized blocks in the heap for the next one instead of giving them back to the
// system: the comparison reads two frames into fresh blocks up to ten times a second, and
// fresh pages from the system cost more than the comparison itself.
void KeepFreedMemoryForReuse();
}  // namespace platform
