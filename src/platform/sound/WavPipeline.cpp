#include "platform/sound/WavPipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/GstDiagnostics.h"

namespace platform::sound {

namespace {

// A sink that never prerolls must not hold the caller for long; a working one prerolls in
// milliseconds.
constexpr GstClockTime kPrerollTimeout = 10 * GST_SECOND;
// Room for a sink's latency and start-up beyond the file's own duration.
constexpr GstClockTime kEndMargin = 2 * GST_SECOND;

// Looks only at the RIFF header ("RIFF", chunk size, "WAVE"), so that folders, FIFOs, empty and
// foreign files are turned away before any pipeline is built. O_NONBLOCK keeps a FIFO from
// blocking the open.
bool HasWavHeader(const char* fileName) {
  const int descriptor = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  unsigned char header[12];
  const bool isWav = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                     ::pread(descriptor, header, sizeof header, 0) == sizeof header &&
                     std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
  ::close(descriptor);
  return isWav;
}

GstElement* MakeSink() {
  const char* description = std::getenv("QUORVANE_AUDIO_SINK");
  if (description == nullptr || *description == '\0') return gst_element_factory_make("autoaudiosink", nullptr);
  GError* rawError = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description, TRUE, &rawError);
  const GErrorPtr error(rawError);
  // A sink that was made is floating, for the pipeline to take over.
  if (error == nullptr) return sink;
  const GstElementPtr discarded(sink != nullptr ? GST_ELEMENT(gst_object_ref_sink(sink)) : nullptr);
  std::fprintf(stderr, "quorvane: the sound output \"%s\" cannot be made: %s\n", description, error->message);
  return nullptr;
}

// Every element that was made goes into the pipeline, also when another one could not be made,
// so that unreferencing the pipeline frees them all.
GstElementPtr MakePipeline(const char* fileName) {
  GstElement* elements[] = {gst_element_factory_make("filesrc", nullptr), gst_element_factory_make("wavparse", nullptr),
                            gst_element_factory_make("audioconvert", nullptr),
                            gst_element_factory_make("audioresample", nullptr), MakeSink()};
  GstElementPtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  bool complete = true;
  for (GstElement* element : elements) {
    if (element == nullptr)
      complete = false;
    else
      gst_bin_add(GST_BIN(pipeline.get()), element);
  }
  if (complete) {
    g_object_set(elements[0], "location", fileName, nullptr);
    complete = gst_element_link_many(elements[0], elements[1], elements[2], elements[3], elements[4], nullptr);
  }
  if (!complete) return nullptr;
  return pipeline;
}

// An error while prerolling (a file that is no WAV file after all, a sink that cannot start)
// fails the state change at once; only a sink that never prerolls waits for the timeout.
bool Preroll(GstElement* pipeline) {
  return gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
         gst_element_get_state(pipeline, nullptr, nullptr, kPrerollTimeout) == GST_STATE_CHANGE_SUCCESS;
}

}  // namespace

std::unique_ptr<WavPipeline> WavPipeline::Open(const char* fileName) {
  if (!HasWavHeader(fileName)) return nullptr;
  GstElementPtr pipeline = MakePipeline(fileName);
  if (pipeline == nullptr) return nullptr;
  std::unique_ptr<WavPipeline> result(new WavPipeline(std::move(pipeline)));
  if (!Preroll(result->pipeline_.get())) return nullptr;
  // A file without samples prerolls on its EOS; it has no duration, or a duration of 0.
  gint64 duration = 0;
  if (!gst_element_query_duration(result->pipeline_.get(), GST_FORMAT_TIME, &duration) || duration <= 0) return nullptr;
  result->duration_ = static_cast<GstClockTime>(duration);
  return result;
}

WavPipeline::WavPipeline(GstElementPtr pipeline)
    : pipeline_(std::move(pipeline)), bus_(gst_element_get_bus(pipeline_.get())) {}

WavPipeline::~WavPipeline() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }

void WavPipeline::PlayToEnd() {
  gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  const GstMessagePtr message(gst_bus_timed_pop_filtered(
      bus_.get(), duration_ + kEndMargin, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  if (message != nullptr) ReportBusProblem(message.get());
}

bool WavPipeline::Start(bool loop) {
  endBy_ = std::chrono::steady_clock::now() + std::chrono::nanoseconds(duration_ + kEndMargin);
  if (loop && !gst_element_seek(pipeline_.get(), 1.0, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
    return false;
  return gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool WavPipeline::HasEnded() {
  if (ended_) return true;
  const GstMessagePtr message(
      gst_bus_pop_filtered(bus_.get(), static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  if (message != nullptr) ReportBusProblem(message.get());
  ended_ = message != nullptr || std::chrono::steady_clock::now() > endBy_;
  return ended_;
}

void WavPipeline::RestartSegment() {
  gst_element_seek(pipeline_.get(), 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_SEGMENT, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE,
                   GST_CLOCK_TIME_NONE);
}

}  // namespace platform::sound
