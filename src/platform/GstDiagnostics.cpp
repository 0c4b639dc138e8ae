#include "platform/GstDiagnostics.h"

#include <cstdio>

#include "platform/GstHandles.h"

GST_DEBUG_CATEGORY(quorvane_debug);

namespace platform {

void RegisterDebugCategory() {
  GST_DEBUG_CATEGORY_INIT(quorvane_debug, "quorvane", 0, "Quorvane's pipeline decisions");
}

void ReportBusProblem(GstMessage* message) {
  GError* rawError = nullptr;
  gchar* rawDebug = nullptr;
  const char* kind = nullptr;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      gst_message_parse_error(message, &rawError, &rawDebug);
      kind = "error";
      break;
    case GST_MESSAGE_WARNING:
      gst_message_parse_warning(message, &rawError, &rawDebug);
      kind = "warning";
      break;
    default:
      return;
  }
  const GErrorPtr error(rawError);
  const GCharPtr debug(rawDebug);
  const char* element = GST_MESSAGE_SRC_NAME(message);
  std::fprintf(stderr, "quorvane: GStreamer %s from %s: %s (%s)\n", kind, element != nullptr ? element : "?",
               error != nullptr ? error->message : "no message", debug != nullptr ? debug.get() : "no details");
}

}  // namespace platform
