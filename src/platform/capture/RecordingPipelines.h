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

struct SoundPipeline {
  platform::GstElementPtr pipeline;  // null when there is no sound input to record
  std::string problem;               // then why, in GStreamer's words where it gave some
};

// `source ! audioconvert ! audioresample ! S16LE ! appsink`, opened (READY). No pipeline when
// the source cannot be made or opened, or is autoaudiosrc's stand-in for a machine without one.
SoundPipeline OpenSoundPipeline(const std::string& source, int rate, int channels, SampleCallback onSample,
                                gpointer user);

// The words of the first error on the pipeline's bus, taken off it; empty without one.
std::string TakeBusError(GstElement* pipeline);

}  // namespace capture
