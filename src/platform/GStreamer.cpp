/*
 * Initialises GStreamer and then the debug category once per process; callers arriving meanwhile
 * wait until both are done.
 */
#include "platform/GStreamer.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/GstDiagnostics.h"

namespace platform {

void EnsureGStreamer() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    RegisterDebugCategory();
  });
}

}  // namespace platform
