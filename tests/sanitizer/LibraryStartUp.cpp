// Linked into every program of a sanitized build. What the shared libraries allocate in their
// own constructors, before any code of ours runs, is not leak-checked; everything from the
// program's own constructors on is. GLib's constructor allocates the first block of its quark
// table and, by design (gquark.c), drops it once more than 2048 quarks exist, which GStreamer's
// registry reaches as soon as it lists libav's elements: a 16 KB "direct leak" from g_malloc at
// exit that no suppression can tell from a g_malloc leak of ours, as GLib's frames end the stack.

#include <sanitizer/lsan_interface.h>

namespace {

void UncheckLibraryConstructors() { __lsan_disable(); }

// The executable's pre-initialisers run before the constructors of any shared library.
[[gnu::section(".preinit_array"), gnu::used]] void (*const uncheckLibraryConstructors)() = UncheckLibraryConstructors;

// The executable's own constructors run after those of every library it links.
[[gnu::constructor(101)]] void CheckFromOurCodeOn() { __lsan_enable(); }

}  // namespace
