/*
 * Turns GStreamer error and warning messages into text, as a line on standard error or a string
 * for the caller. Both ways go through ParseProblem, whose null answer for other message types
 * makes them stop early. The debug category defined here must be registered before anything logs
 * to it.
 */
#include "platform/GstDiagnostics.h"

#include <cstdio>

#include "platform/GstHandles.h"

GST_DEBUG_CATEGORY(quorvane_debug);

namespace platform {

void RegisterDebugCategory() {
  GST_DEBUG_CATEGORY_INIT(quorvane_debug, "quorvane", 0, "Quorvane's pipeline decisions");
}

namespace {

// The kind of an error or warning message ("error", "warning"), with its parts; null for others.
const char* ParseProblem(GstMessage* message, GErrorPtr& error, GCharPtr& debug) {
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
      return nullptr;
  }
  // The parse calls allocate both parts for their caller to free, so the handles take them over
  // here; either may be null.
  error.reset(rawError);
  debug.reset(rawDebug);
  return kind;
}

const char* SourceName(GstMessage* message) {
  const char* element = GST_MESSAGE_SRC_NAME(message);
  return element != nullptr ? element : "?";
}

}  // namespace

void ReportBusProblem(GstMessage* message) {
  GErrorPtr error;
  GCharPtr debug;
  const char* kind = ParseProblem(message, error, debug);
  if (kind == nullptr) return;
  std::fprintf(stderr, "quorvane: GStreamer %s from %s: %s (%s)\n", kind, SourceName(message),
               error != nullptr ? error->message : "no message", debug != nullptr ? debug.get() : "no details");
}

std::string ProblemWords(GstMessage* message) {
  GErrorPtr error;
  GCharPtr debug;
  if (ParseProblem(message, error, debug) == nullptr) return {};
  return std::string(SourceName(message)) + ": " + (error != nullptr ? error->message : "no message");
}

}  // namespace platform
