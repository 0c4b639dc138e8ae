#pragma once
// The GStreamer pipelines of a recording besides its file: the Motion JPEG encoder and the
// sound input. Each ends in an appsink that hands its samples to a callback.

#include <string>

#include "platform/GstHandles.h"

typedef struct _GstAppSink GstAppSink;

namespace capture {

using SampleCallback = GstFlowReturn (*)(GstAppSink* sink, gpointer user);

struct EncoderPipeline {
  platform::GstElementPtr pipeline;  // null when an element is missing
  GstElement* source = nullptr;      // its appsrc, owned by the pipeline
};

// appsrc ! videoconvert ! I420 ! jpegenc ! appsink, quality 1 to 100.
EncoderPipeline MakeEncoderPipeline(int quality, SampleCallback onSample, gpointer user);

// `source ! audioconvert ! audioresample ! S16LE ! appsink`, opened (READY). Null when the
// source cannot be made or opened, or is autoaudiosrc's stand-in for a machine without one.
platform::GstElementPtr OpenSoundPipeline(const std::string& source, int rate, int channels, SampleCallback onSample,
                                          gpointer user);

}  // namespace capture
