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

// `source ! audioconvert ! audioresample ! S16LE ! appsink`, opened (READY). Null when the
// source cannot be made or opened, or is autoaudiosrc's stand-in for a machine without one.
platform::GstElementPtr OpenSoundPipeline(const std::string& source, int rate, int channels, SampleCallback onSample,
                                          gpointer user);

}  // namespace capture
