#pragma once
// What GStreamer tells the program about its pipelines, made visible: errors and warnings
// from a bus as one line on standard error each, and the program's own decisions in the
// "quorvane" debug category (GST_DEBUG=quorvane:5).

#include <gst/gst.h>

#include <string>

GST_DEBUG_CATEGORY_EXTERN(quorvane_debug);

namespace platform {

// Registers the debug category; EnsureGStreamer does it right after gst_init.
void RegisterDebugCategory();

// For an error or warning message: one line on standard error with the element that sent
// it, its text and its debug string. Other messages are ignored.
void ReportBusProblem(GstMessage* message);

// GStreamer's own words in an error or warning message, "element: text"; empty for others.
std::string ProblemWords(GstMessage* message);

}  // namespace platform
