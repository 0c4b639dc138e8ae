#include "platform/capture/Recording.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/GStreamer.h"

namespace capture {
namespace {

// After Stop, the file must be complete within this time, or the pipeline is taken down as it is.
constexpr GstClockTime kFinishTimeout = 10 * GST_SECOND;
constexpr GstClockTime kFailedFinishTimeout = 2 * GST_SECOND;
constexpr const char* kStoppingMessage = "quorvane-recording-stopping";
// The sizes an AVI stream can hold (avimux).
constexpr int kSmallestSide = 16;
constexpr int kLargestSide = 4096;
// Frames queued for the encoder and the disk beyond this are dropped, so that a slow disk
// never holds up the camera.
constexpr std::uint64_t kLargestQueue = 64u << 20;
constexpr std::uint64_t kLeastFreeSpace = 1u << 20;
constexpr std::uint64_t kLatestFrame = GST_SECOND;

GstElement* Add(GstElement* bin, const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element != nullptr) gst_bin_add(GST_BIN(bin), element);
  return element;
}

bool LinkToMuxer(GstElement* last, GstElement* muxer, const char* padTemplate) {
  GstPad* source = gst_element_get_static_pad(last, "src");
  GstPad* sink = gst_element_request_pad_simple(muxer, padTemplate);
  const bool linked = source != nullptr && sink != nullptr && gst_pad_link(source, sink) == GST_PAD_LINK_OK;
  if (source != nullptr) gst_object_unref(source);
  if (sink != nullptr) gst_object_unref(sink);
  return linked;
}

std::string AudioSourceDescription() {
  const char* named = std::getenv("QUORVANE_AUDIO_SOURCE");
  return named != nullptr && *named != '\0' ? named : Recording::kDefaultAudioSource;
}

std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// False also when the folder does not exist.
bool HasFreeSpace(const std::string& fileName, std::uint64_t needed) {
  struct statvfs space;
  if (::statvfs(FolderOf(fileName).c_str(), &space) != 0) return false;
  return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= needed;
}

// Only a regular file: a capture file named like a device must never be deleted.
void RemoveUnfinishedFile(const std::string& fileName) {
  struct stat status;
  if (::lstat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(fileName.c_str());
}

}  // namespace

std::unique_ptr<Recording> Recording::Start(const RecordingSetup& setup) {
  const FrameSize size = setup.size;
  if (setup.fileName.empty() || size.width < kSmallestSide || size.height < kSmallestSide ||
      size.width > kLargestSide || size.height > kLargestSide || setup.rateNumerator <= 0 ||
      setup.rateDenominator <= 0) {
    return nullptr;
  }
  platform::EnsureGStreamer();
  std::unique_ptr<Recording> recording(new Recording(setup));
  if (!recording->Build() || !recording->Play()) {
    recording->Abandon();
    return nullptr;
  }
  return recording;
}

Recording::Recording(const RecordingSetup& setup) : setup_(setup) {}

Recording::~Recording() {
  if (busThread_.joinable()) {
    Stop();
    busThread_.join();
  }
  if (pipeline_ != nullptr) gst_object_unref(pipeline_);
  if (clock_ != nullptr) gst_object_unref(clock_);
}

// appsrc ! videorate ! queue [! videoconvert ! I420 ! jpegenc] ! avimux ! queue ! filesink,
// and with sound: source ! audioconvert ! audioresample ! S16LE 44.1 kHz ! queue ! avimux.
bool Recording::Build() {
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, setup_.size.width, setup_.size.height);
  GST_VIDEO_INFO_FPS_N(&info) = setup_.rateNumerator;
  GST_VIDEO_INFO_FPS_D(&info) = setup_.rateDenominator;
  frameBytes_ = GST_VIDEO_INFO_SIZE(&info);
  frameStride_ = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  const std::uint64_t framesPerSecond =
      static_cast<std::uint64_t>((setup_.rateNumerator + setup_.rateDenominator - 1) / setup_.rateDenominator);
  const std::uint64_t oneSecond = frameBytes_ * std::max<std::uint64_t>(framesPerSecond, 1);
  maxQueuedBytes_ = std::clamp<std::uint64_t>(oneSecond, 2 * frameBytes_, std::max(kLargestQueue, 2 * frameBytes_));
  if (!HasFreeSpace(setup_.fileName, std::max(oneSecond, kLeastFreeSpace))) return false;

  pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("recording")));
  videoSource_ = Add(pipeline_, "appsrc");
  videoRate_ = Add(pipeline_, "videorate");
  GstElement* videoQueue = Add(pipeline_, "queue");
  GstElement* muxer = Add(pipeline_, "avimux");
  GstElement* fileQueue = Add(pipeline_, "queue");
  fileSink_ = Add(pipeline_, "filesink");
  if (videoSource_ == nullptr || videoRate_ == nullptr || videoQueue == nullptr || muxer == nullptr ||
      fileQueue == nullptr || fileSink_ == nullptr) {
    return false;
  }
  GstCaps* caps = gst_video_info_to_caps(&info);
  g_object_set(videoSource_, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "max-bytes",
               static_cast<guint64>(0), nullptr);
  gst_caps_unref(caps);
  g_object_set(fileSink_, "location", setup_.fileName.c_str(), nullptr);
  if (!gst_element_link_many(videoSource_, videoRate_, videoQueue, nullptr) ||
      !gst_element_link_many(muxer, fileQueue, fileSink_, nullptr)) {
    return false;
  }

  GstElement* videoLast = videoQueue;
  if (setup_.compression.kind == Compression::Kind::kMotionJpeg) {
    // 4:2:0 JPEG frames are what every player's Motion JPEG decoder takes.
    GstElement* convert = Add(pipeline_, "videoconvert");
    GstElement* planar = Add(pipeline_, "capsfilter");
    GstElement* encoder = Add(pipeline_, "jpegenc");
    if (convert == nullptr || planar == nullptr || encoder == nullptr) return false;
    GstCaps* i420 = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    g_object_set(planar, "caps", i420, nullptr);
    gst_caps_unref(i420);
    g_object_set(encoder, "quality", std::clamp(setup_.compression.quality, 1, 100), nullptr);
    if (!gst_element_link_many(videoQueue, convert, planar, encoder, nullptr)) return false;
    videoLast = encoder;
  }
  if (!LinkToMuxer(videoLast, muxer, "video_%u")) return false;

  if (setup_.withAudio) {
    GError* error = nullptr;
    audioSource_ = gst_parse_bin_from_description(AudioSourceDescription().c_str(), TRUE, &error);
    if (error != nullptr) g_error_free(error);
    if (audioSource_ == nullptr) return false;
    gst_bin_add(GST_BIN(pipeline_), audioSource_);
    GstElement* convert = Add(pipeline_, "audioconvert");
    GstElement* resample = Add(pipeline_, "audioresample");
    GstElement* format = Add(pipeline_, "capsfilter");
    GstElement* audioQueue = Add(pipeline_, "queue");
    if (convert == nullptr || resample == nullptr || format == nullptr || audioQueue == nullptr) return false;
    GstCaps* pcm = gst_caps_from_string("audio/x-raw,format=S16LE,rate=44100,channels=[1,2]");
    g_object_set(format, "caps", pcm, nullptr);
    gst_caps_unref(pcm);
    if (!gst_element_link_many(audioSource_, convert, resample, format, audioQueue, nullptr) ||
        !LinkToMuxer(audioQueue, muxer, "audio_%u")) {
      return false;
    }
  }

  // Frames keep the camera's time of them, which is on GStreamer's system clock; so this
  // pipeline runs on that clock too, from a base time of its own.
  clock_ = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock_);
  gst_element_set_start_time(pipeline_, GST_CLOCK_TIME_NONE);
  return true;
}

bool Recording::Play() {
  // The audio source is opened before the file, so that without sound no file is touched.
  if (audioSource_ != nullptr) {
    if (gst_element_set_state(audioSource_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) return false;
    // autoaudiosrc falls back to silence when the machine has no audio source.
    if (GstElement* silence = gst_bin_get_by_name(GST_BIN(audioSource_), "fake-auto-audio-src")) {
      gst_object_unref(silence);
      return false;
    }
  }
  baseTime_ = gst_clock_get_time(clock_);
  gst_element_set_base_time(pipeline_, baseTime_);
  running_ = true;
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
  accepting_ = true;
  busThread_ = std::thread(&Recording::WatchBus, this);
  return true;
}

void Recording::Abandon() {
  running_ = false;
  if (pipeline_ == nullptr) return;
  // The file sink creates the file on its way to READY; when another element failed after
  // that, the file holds no recording.
  const bool fileOpened = fileSink_ != nullptr && GST_STATE(fileSink_) >= GST_STATE_READY;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (fileOpened) RemoveUnfinishedFile(setup_.fileName);
}

void Recording::OnFrame(const Frame& frame) {
  if (!accepting_) return;
  GstAppSrc* source = GST_APP_SRC(videoSource_);
  const bool fits = frame.width == setup_.size.width && frame.height == setup_.size.height && frame.IsWhole();
  if (!fits || gst_app_src_get_current_level_bytes(source) > maxQueuedBytes_) {
    ++framesRefused_;
    return;
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frameBytes_, nullptr);
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    if (buffer != nullptr) gst_buffer_unref(buffer);
    ++framesRefused_;
    return;
  }
  for (int y = 0; y < frame.height; ++y) {
    PackRowToBgr(frame, y, map.data + static_cast<std::size_t>(y) * frameStride_);
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = TimeOf(frame);
  gst_app_src_push_buffer(source, buffer);
}

void Recording::Stop() {
  if (stopping_.exchange(true)) return;
  accepting_ = false;
  stoppedAt_ = std::max<std::uint64_t>(NowRunning(), 1);
  gst_app_src_end_of_stream(GST_APP_SRC(videoSource_));
  if (audioSource_ != nullptr) gst_element_send_event(audioSource_, gst_event_new_eos());
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty(kStoppingMessage)));
  gst_object_unref(bus);
}

RecordingProgress Recording::Progress() const {
  RecordingProgress progress;
  const std::uint64_t end = stoppedAt_ != 0 ? stoppedAt_.load() : NowRunning();
  progress.elapsedMilliseconds = static_cast<std::uint32_t>(end / GST_MSECOND);
  std::lock_guard lock(countsMutex_);
  if (countsFinal_) {
    progress.framesWritten = finalWritten_;
    progress.framesDuplicated = finalDuplicated_;
    progress.framesDropped = finalDropped_;
    return progress;
  }
  guint64 out = 0;
  guint64 duplicated = 0;
  guint64 dropped = 0;
  g_object_get(videoRate_, "out", &out, "duplicate", &duplicated, "drop", &dropped, nullptr);
  progress.framesWritten = static_cast<std::uint32_t>(out);
  progress.framesDuplicated = static_cast<std::uint32_t>(duplicated);
  progress.framesDropped = static_cast<std::uint32_t>(dropped) + framesRefused_;
  return progress;
}

// The camera's own time of the frame, on the clock this pipeline runs on, keeps the frames
// evenly spaced however late each one arrives; the arrival time stands in for a frame without
// one, or with one too far from now to be believed. Times never go back.
std::uint64_t Recording::TimeOf(const Frame& frame) {
  const std::uint64_t now = NowRunning();
  std::uint64_t time = now;
  if (frame.captureTime > baseTime_) {
    const std::uint64_t taken = frame.captureTime - baseTime_;
    if (taken <= now && now - taken < kLatestFrame) time = taken;
  }
  lastFrameTime_ = std::max(time, lastFrameTime_ + 1);
  return lastFrameTime_;
}

std::uint64_t Recording::NowRunning() const {
  const GstClockTime now = gst_clock_get_time(clock_);
  return now > baseTime_ ? now - baseTime_ : 0;
}

void Recording::KeepFinalCounts() {
  const RecordingProgress last = Progress();
  std::lock_guard lock(countsMutex_);
  finalWritten_ = last.framesWritten;
  finalDuplicated_ = last.framesDuplicated;
  finalDropped_ = last.framesDropped;
  countsFinal_ = true;
}

// Ends the recording at its time limit, and takes the pipeline down once the end of the
// stream has reached the file (the muxer has then written the index), or on an error.
void Recording::WatchBus() {
  GstBus* bus = gst_element_get_bus(pipeline_);
  const GstClockTime limit = setup_.timeLimitSeconds > 0 ? setup_.timeLimitSeconds * GST_SECOND : GST_CLOCK_TIME_NONE;
  GstClockTime giveUpAt = GST_CLOCK_TIME_NONE;
  bool failed = false;
  for (bool waiting = true; waiting;) {
    const GstClockTime now = NowRunning();
    if (!stopping_ && limit != GST_CLOCK_TIME_NONE && now >= limit) Stop();
    if (giveUpAt != GST_CLOCK_TIME_NONE && now >= giveUpAt) break;
    const GstClockTime wakeAt = stopping_ ? giveUpAt : limit;
    const GstClockTime timeout = wakeAt == GST_CLOCK_TIME_NONE ? GST_CLOCK_TIME_NONE : wakeAt - now;
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION));
    if (message == nullptr) continue;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        waiting = false;
        break;
      case GST_MESSAGE_ERROR:
        // A failed source still ends its stream, so the file may yet be finished; a failed
        // muxer or disk gets the short wait.
        failed = true;
        Stop();
        giveUpAt = std::min(giveUpAt, NowRunning() + kFailedFinishTimeout);
        break;
      default:
        if (gst_message_has_name(message, kStoppingMessage)) {
          giveUpAt = std::min(giveUpAt, NowRunning() + kFinishTimeout);
        }
        break;
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  KeepFinalCounts();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  // A recording that failed before its first frame holds nothing worth keeping.
  if (failed && finalWritten_ == 0) RemoveUnfinishedFile(setup_.fileName);
  running_ = false;
}

}  // namespace capture
