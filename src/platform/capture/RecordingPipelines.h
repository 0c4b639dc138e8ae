#pragma once
// The GStreamer pipelines of a recording besides its file: the video encoder (Motion JPEG or
// H.264) and the sound input. Each ends in an appsink that hands its samples to a callback.

#include <string>

#include "platform/GstHandles.h"
#include "platform/capture/Compression.h"

typedef struct _GstAppSink GstAppSink;

namespace capture {

using SampleCallback = GstFlowReturn (*)(GstAppSink* sink, gpointer user);

struct EncoderPipeline {
  platform::GstElementPtr pipeline;  // null when an element is missing
  GstElement* source = nullptr;      // its appsrc, owned by the pipeline
};

// appsrc ! videoconvert ! I420 ! jpegenc ! appsink for Motion JPEG; for H.264
// appsrc ! videorate ! videoconvert ! I420 ! x264enc ! appsink, which repeats a frame in the
// place of one that did not come (an encoded frame cannot be repeated), with a key frame at
// least every `keyFrameInterval` frames and no B-frames.
EncoderPipeline MakeEncoderPipeline(const Compression& compression, unsigned keyFrameInterval, int pixelsPerSecond,
                                    SampleCallback onSample, gpointer user);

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
