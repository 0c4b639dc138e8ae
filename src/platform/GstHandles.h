/*
 * Pairs GStreamer and GLib types with the calls that release them, as stateless deleters for
 * std::unique_ptr. A handle takes over a reference its creator already holds and adds none, so a
 * borrowed pointer needs a ref of its own first. An empty handle never calls its deleter.
 */
#pragma once
// Owning handles for GStreamer's reference-counted objects, so that no path forgets an unref.

#include <gst/gst.h>

#include <memory>

namespace platform {

// Elements, buses, pads and clocks all derive from GstObject, so one deleter serves them.
struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
// Caps are mini objects, not GstObjects, and gst_object_unref must not be used on them.
struct GstCapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstSampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GstBufferUnref {
  void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
struct GstMessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using GstBusPtr = std::unique_ptr<GstBus, GstObjectUnref>;
using GstPadPtr = std::unique_ptr<GstPad, GstObjectUnref>;
using GstClockPtr = std::unique_ptr<GstClock, GstObjectUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using GstBufferPtr = std::unique_ptr<GstBuffer, GstBufferUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace platform
