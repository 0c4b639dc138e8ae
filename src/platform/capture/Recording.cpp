#include "platform/capture/Recording.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video-event.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>

#include "platform/GStreamer.h"
#include "platform/GstDiagnostics.h"
#include "platform/ThreadHandOff.h"
#include "platform/capture/RecordingPipelines.h"
#include "platform/files/FileOperations.h"
#include "platform/files/FolderListing.h"

namespace capture {
namespace {

using platform::GstBusPtr;
using platform::GstCapsPtr;
using platform::GstMessagePtr;

// The sizes and rates an AVI file of this program holds.
constexpr int kSmallestSide = 16;
constexpr int kLargestSide = 4096;
constexpr double kLowestRate = 0.1;
constexpr double kHighestRate = 1000;
// The header and the index are brought up to date, and the file flushed, this often: twice
// a second, so that a crash costs the file's duration at most half a second of what it holds.
constexpr std::uint64_t kSyncInterval = GST_SECOND / 2;
// Without a camera frame for this long the camera has stopped.
constexpr std::uint64_t kLongestSilence = 3 * GST_SECOND;
// After the end, the encoder and the sound input get this long to hand over what they hold.
constexpr std::uint64_t kDrainTimeout = 2 * GST_SECOND;
// Frames queued for the disk beyond one second, or beyond this, are dropped, so that a slow
// disk never holds up the camera.
constexpr std::uint64_t kLargestQueue = 256u << 20;
// A camera frame's own time is believed when it is at most this old.
constexpr std::uint64_t kLatestFrame = GST_SECOND;
// The sound: 16-bit stereo at 44.1 kHz.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
constexpr std::size_t kSoundFrameBytes = 2 * kSoundChannels;
// Kept beyond the seconds asked for: the time between BeginFile's choice and the writer's
// taking the file, and with H.264 the key frame that may lie up to a second before the start.
constexpr std::uint64_t kLeadMargin = GST_SECOND / 4;
// What a keeping recording's lines on standard error call it while it has no file.
constexpr const char* kKeptName = "the seconds kept before a recording";
constexpr auto kWatchedMessages = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING);

std::string AudioSourceDescription() {
  const char* named = std::getenv("QUORVANE_AUDIO_SOURCE");
  return named != nullptr && *named != '\0' ? named : Recording::kDefaultAudioSource;
}

// Unknown (true) when the folder cannot be asked; creating the file will tell.
bool HasFreeSpace(const std::string& fileName, std::uint64_t needed) {
  return files::FreeBytes(files::FolderOf(fileName)).value_or(needed) >= needed;
}

RecordingEnd EndOf(AviError error) {
  switch (error) {
    case AviError::kDiskFull:
      return RecordingEnd::kDiskFull;
    case AviError::kFileTooLarge:
      return RecordingEnd::kFileTooLarge;
    default:
      return RecordingEnd::kWriteFailed;
  }
}

const char* Describe(RecordingEnd end) {
  switch (end) {
    case RecordingEnd::kRunning:
    case RecordingEnd::kStopped:
      return "stopped";
    case RecordingEnd::kTimeLimit:
      return "time limit reached";
    case RecordingEnd::kDiskFull:
      return "the disk is full";
    case RecordingEnd::kFileTooLarge:
      return "the file cannot grow any more";
    case RecordingEnd::kWriteFailed:
      return "the file could not be written";
    case RecordingEnd::kCameraStopped:
      return "the camera stopped";
    case RecordingEnd::kEncoderFailed:
      return "the pictures could not be compressed";
  }
  return "stopped";
}

std::uint64_t SoundLength(std::size_t bytes) {
  return gst_util_uint64_scale(bytes / kSoundFrameBytes, GST_SECOND, kSoundRate);
}

std::uint64_t LeadMarginNanoseconds(const Compression& compression) {
  return kLeadMargin + (compression.kind == Compression::Kind::kH264 ? GST_SECOND : 0);
}

}  // namespace

unsigned LeadSecondsThatFit(std::uint64_t bytesPerSecond, const Compression& compression) {
  if (bytesPerSecond == 0) return 0;
  const double seconds = static_cast<double>(kLargestLead) / static_cast<double>(bytesPerSecond) -
                         static_cast<double>(LeadMarginNanoseconds(compression)) / GST_SECOND;
  return seconds <= 0 ? 0u : static_cast<unsigned>(std::min<double>(seconds, kLongestLeadSeconds));
}

std::unique_ptr<Recording> Recording::Start(const RecordingSetup& setup, RecordingRefusal& refusal) {
  return Launch(setup, 0, refusal);
}

std::unique_ptr<Recording> Recording::Keep(const RecordingSetup& setup, unsigned keepSeconds, RecordingRefusal& refusal) {
  refusal = RecordingRefusal::kUnsupported;
  if (keepSeconds == 0 || keepSeconds > kLongestLeadSeconds) return nullptr;
  return Launch(setup, keepSeconds, refusal);
}

std::unique_ptr<Recording> Recording::Launch(const RecordingSetup& setup, unsigned keepSeconds,
                                             RecordingRefusal& refusal) {
  refusal = RecordingRefusal::kUnsupported;
  const bool keeping = keepSeconds > 0;
  const FrameSize size = setup.size;
  if ((!keeping && setup.fileName.empty()) || size.width < kSmallestSide || size.height < kSmallestSide ||
      size.width > kLargestSide || size.height > kLargestSide || setup.rateNumerator <= 0 ||
      setup.rateDenominator <= 0) {
    return nullptr;
  }
  const double rate = static_cast<double>(setup.rateNumerator) / setup.rateDenominator;
  if (rate < kLowestRate || rate > kHighestRate) return nullptr;
  platform::EnsureGStreamer();
  std::unique_ptr<Recording> recording(new Recording(setup, keepSeconds));
  if (!keeping && !HasFreeSpace(setup.fileName, std::max<std::uint64_t>(2 * recording->frameBytes_, 1u << 20))) {
    refusal = RecordingRefusal::kDiskFull;
    return nullptr;
  }
  if (setup.compression.kind != Compression::Kind::kUncompressed) {
    // A key frame each second at most: whole frames per second, rounded down.
    const unsigned keyFrameInterval = std::max(1u, recording->rateNumerator_ / recording->rateDenominator_);
    const int pixelsPerSecond = static_cast<int>(std::min<std::uint64_t>(
        std::uint64_t{static_cast<unsigned>(size.width)} * static_cast<unsigned>(size.height) * recording->rateNumerator_ /
            recording->rateDenominator_,
        INT32_MAX));
    EncoderPipeline encoder = MakeEncoderPipeline(setup.compression, keyFrameInterval, pixelsPerSecond,
                                                  &Recording::OnEncodedSample, recording.get());
    if (!encoder.pipeline) return nullptr;
    recording->encoder_ = std::move(encoder.pipeline);
    recording->encoderSource_ = encoder.source;
  }
  if (setup.withAudio) {
    SoundPipeline sound = OpenSoundPipeline(AudioSourceDescription(), kSoundRate, kSoundChannels,
                                            &Recording::OnSoundSample, recording.get());
    recording->sound_ = std::move(sound.pipeline);
    recording->soundProblem_ = std::move(sound.problem);
  }

  recording->videoFormat_ = {size.width, size.height, recording->rateNumerator_, recording->rateDenominator_,
                             setup.compression.kind};
  if (!keeping) {
    const AviAudioFormat audio{kSoundChannels, kSoundRate};
    AviError error = AviError::kNone;
    NewFile file{AviWriter::Create(setup.fileName, recording->videoFormat_, recording->sound_ ? &audio : nullptr, error),
                 setup.fileName, 0, recording->lastSlot_, recording->sound_ != nullptr};
    if (!file.writer) {
      refusal = error == AviError::kDiskFull ? RecordingRefusal::kDiskFull : RecordingRefusal::kCannotCreate;
      if (recording->sound_) gst_element_set_state(recording->sound_.get(), GST_STATE_NULL);
      return nullptr;
    }
    recording->OpenFile(std::move(file));
  }
  recording->soundGone_ = recording->sound_ == nullptr;
  if (setup.withAudio && !recording->sound_) {
    std::fprintf(stderr, "quorvane: %s; %s is recorded without sound\n", recording->soundProblem_.c_str(),
                 keeping ? kKeptName : setup.fileName.c_str());
  }

  // Frames keep the camera's time of them, which is on GStreamer's system clock; so the
  // recording counts on that clock too, from a base time of its own.
  recording->baseTime_ = gst_clock_get_time(recording->clock_.get());
  for (GstElement* pipeline : {recording->encoder_.get(), recording->sound_.get()}) {
    if (pipeline == nullptr) continue;
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), recording->clock_.get());
    gst_element_set_start_time(pipeline, GST_CLOCK_TIME_NONE);
    gst_element_set_base_time(pipeline, recording->baseTime_);
  }
  platform::HandOver(recording.get());
  if (recording->encoder_ &&
      gst_element_set_state(recording->encoder_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    recording->EndEncoding(TakeBusError(recording->encoder_.get()));
  }
  if (recording->sound_ &&
      gst_element_set_state(recording->sound_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    recording->EndSound("the sound input did not start (" + TakeBusError(recording->sound_.get()) + ")");
  }
  recording->running_ = !keeping;
  recording->lastArrival_ = 0;
  recording->accepting_ = recording->end_ == RecordingEnd::kRunning;
  recording->fileTaking_ = !keeping && recording->accepting_;
  recording->writerThread_ = std::thread(&Recording::WriteLoop, recording.get());
  refusal = RecordingRefusal::kNone;
  return recording;
}

Recording::Recording(const RecordingSetup& setup, unsigned keepSeconds)
    : setup_(setup),
      interFrames_(setup.compression.kind == Compression::Kind::kH264),
      keeping_(keepSeconds > 0),
      clock_(gst_system_clock_obtain()),
      soundAlignment_(kSoundRate) {
  const int divisor = std::gcd(setup.rateNumerator, setup.rateDenominator);
  rateNumerator_ = static_cast<std::uint32_t>(setup.rateNumerator / divisor);
  rateDenominator_ = static_cast<std::uint32_t>(setup.rateDenominator / divisor);
  // The limit's frames, rounded to the nearest, in 64 bits: the fraction may be large.
  if (!keeping_) {
    lastSlot_ = (static_cast<std::uint64_t>(setup.timeLimitSeconds) * rateNumerator_ + rateDenominator_ / 2) /
                rateDenominator_;
  }
  keepFrames_ = SlotAt(keepSeconds * GST_SECOND);
  marginFrames_ = SlotAt(LeadMarginNanoseconds(setup.compression)) + 1;
  rowSize_ = (3 * static_cast<std::size_t>(setup.size.width) + 3) & ~std::size_t{3};
  frameBytes_ = rowSize_ * static_cast<std::size_t>(setup.size.height);
  // Rounded up in 64 bits, so that no fraction a camera announces can overflow it.
  const std::uint64_t framesPerSecond = std::clamp<std::uint64_t>(
      (std::uint64_t{rateNumerator_} + rateDenominator_ - 1) / rateDenominator_, 2, 1000);
  maxQueuedBytes_ = std::min<std::uint64_t>(framesPerSecond * frameBytes_, std::max(kLargestQueue, 2 * frameBytes_));
}

Recording::~Recording() {
  Stop();
  EndAll();
  if (writerThread_.joinable()) writerThread_.join();
}

void Recording::OnFrame(const Frame& frame) {
  if (!accepting_) return;
  const std::uint64_t time = TimeOf(frame);
  lastArrival_ = std::max<std::uint64_t>(time, 1);
  const int bytesPerPixel = frame.bytesPerPixel;
  const bool fits = frame.width == setup_.size.width && frame.height == setup_.size.height &&
                    (bytesPerPixel == 3 || bytesPerPixel == 4) && frame.stride >= bytesPerPixel * frame.width;
  // The frame's place at the camera's rate from the start; an earlier place is taken already.
  const std::uint64_t slot = SlotAt(time);
  if (!keeping_ && lastSlot_ > 0 && slot >= lastSlot_) {
    End(RecordingEnd::kTimeLimit);
    return;
  }
  if (!fits || slot < nextSlot_ || QueueIsFull()) {
    ++framesDropped_;
    return;
  }
  nextSlot_ = slot + 1;
  const std::size_t width = static_cast<std::size_t>(frame.width);
  if (encoder_) {
    // Top-down rows as GStreamer lays them out, in the camera's own pixel size.
    const std::size_t rowBytes = width * static_cast<std::size_t>(bytesPerPixel);
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    if (encoderBytesPerPixel_ == 0) {
      encoderBytesPerPixel_ = bytesPerPixel;
      GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, bytesPerPixel == 4 ? "BGRx" : "BGR",
                                          "width", G_TYPE_INT, frame.width, "height", G_TYPE_INT, frame.height,
                                          "framerate", GST_TYPE_FRACTION, static_cast<int>(rateNumerator_),
                                          static_cast<int>(rateDenominator_), nullptr));
      gst_app_src_set_caps(GST_APP_SRC(encoderSource_), caps.get());
    } else if (encoderBytesPerPixel_ != bytesPerPixel) {
      ++framesDropped_;
      return;
    }
    platform::GstBufferPtr buffer(gst_buffer_new_allocate(nullptr, stride * static_cast<std::size_t>(frame.height), nullptr));
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) {
      ++framesDropped_;
      return;
    }
    for (int y = 0; y < frame.height; ++y) std::memcpy(map.data + static_cast<std::size_t>(y) * stride, frame.Row(y), rowBytes);
    gst_buffer_unmap(buffer.get(), &map);
    GST_BUFFER_PTS(buffer.get()) = TimeOfSlot(slot);
    GST_BUFFER_DURATION(buffer.get()) = TimeOfSlot(1);
    if (interFrames_ && !keeping_) KeepLastRawFrame(buffer.get(), slot);
    // The source takes the buffer over.
    if (gst_app_src_push_buffer(GST_APP_SRC(encoderSource_), buffer.release()) != GST_FLOW_OK) ++framesDropped_;
    return;
  }
  // A 24-bit DIB: rows bottom-up, each padded to 4 bytes.
  std::vector<std::uint8_t> dib = TakeBuffer(frameBytes_);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* source = frame.Row(frame.height - 1 - y);
    std::uint8_t* row = dib.data() + static_cast<std::size_t>(y) * rowSize_;
    if (bytesPerPixel == 3) {
      std::memcpy(row, source, 3 * width);
    } else {
      for (std::size_t x = 0; x < width; ++x, source += 4, row += 3) {
        row[0] = source[0];
        row[1] = source[1];
        row[2] = source[2];
      }
    }
  }
  Push({Chunk::Kind::kVideo, std::move(dib), slot});
}

GstFlowReturn Recording::OnEncodedSample(GstAppSink* sink, gpointer self) {
  const platform::StreamingCall call(self);
  auto* recording = static_cast<Recording*>(self);
  platform::GstSamplePtr sample(gst_app_sink_pull_sample(sink));
  GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
  if (buffer == nullptr) return GST_FLOW_OK;
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_FLOW_OK;
  // The encoder keeps the running time of the frame, which gives back its place; x264enc moves
  // its times and its segment on by 1000 hours alike.
  std::uint64_t runningTime = GST_BUFFER_PTS(buffer);
  if (const GstSegment* segment = gst_sample_get_segment(sample.get()); segment != nullptr) {
    runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (runningTime == GST_CLOCK_TIME_NONE) return GST_FLOW_OK;
  }
  const std::uint64_t slot = gst_util_uint64_scale_round(runningTime, recording->rateNumerator_,
                                                         GST_SECOND * recording->rateDenominator_);
  std::vector<std::uint8_t> bytes = recording->TakeBuffer(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  const bool keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  recording->Push({Chunk::Kind::kVideo, std::move(bytes), slot, keyFrame});
  return GST_FLOW_OK;
}

GstFlowReturn Recording::OnSoundSample(GstAppSink* sink, gpointer self) {
  const platform::StreamingCall call(self);
  auto* recording = static_cast<Recording*>(self);
  platform::GstSamplePtr sample(gst_app_sink_pull_sample(sink));
  GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
  if (buffer == nullptr) return GST_FLOW_OK;
  std::uint64_t runningTime = GST_CLOCK_TIME_NONE;
  if (const GstSegment* segment = gst_sample_get_segment(sample.get()); segment != nullptr && GST_BUFFER_PTS_IS_VALID(buffer)) {
    runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  }
  recording->NowRunning();
  if (runningTime != GST_CLOCK_TIME_NONE) runningTime = recording->timeline_.Map(runningTime);
  std::vector<std::uint8_t> bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  recording->Push({Chunk::Kind::kSound, std::move(bytes), runningTime});
  return GST_FLOW_OK;
}

bool Recording::QueueIsFull() {
  if (encoder_) return gst_app_src_get_current_level_bytes(GST_APP_SRC(encoderSource_)) > maxQueuedBytes_;
  std::lock_guard lock(queueMutex_);
  return queuedBytes_ + frameBytes_ > maxQueuedBytes_;
}

// The writer is woken under the lock: once a streaming thread lets go of it, it no longer
// touches this object, which the writer may then finish and leave to be destroyed.
void Recording::Push(Chunk chunk) {
  std::lock_guard lock(queueMutex_);
  queuedBytes_ += chunk.bytes.size();
  queue_.push_back(std::move(chunk));
  queueChanged_.notify_one();
}

std::vector<std::uint8_t> Recording::TakeBuffer(std::size_t size) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(queueMutex_);
    if (!spareBuffers_.empty()) {
      buffer = std::move(spareBuffers_.back());
      spareBuffers_.pop_back();
    }
  }
  buffer.resize(size);
  return buffer;
}

// A single file's end is the recording's; a keeping recording goes on after its file's end,
// unless the pictures can no longer be compressed.
void Recording::End(RecordingEnd why) {
  EndFile(why);
  if (!keeping_ || why == RecordingEnd::kEncoderFailed) EndAll();
}

void Recording::EndFile(RecordingEnd why) {
  if (!fileTaking_.exchange(false)) return;
  RecordingEnd running = RecordingEnd::kRunning;
  if (!end_.compare_exchange_strong(running, why)) return;
  endedAt_ = std::max<std::uint64_t>(NowRunning(), 1);
  std::lock_guard lock(queueMutex_);
  queueChanged_.notify_one();
}

void Recording::EndAll() {
  accepting_ = false;
  std::lock_guard lock(queueMutex_);
  stopAsked_ = true;
  queueChanged_.notify_one();
}

void Recording::Stop() { End(RecordingEnd::kStopped); }

void Recording::EndKeeping() {
  keepingEnds_ = true;
  std::lock_guard lock(queueMutex_);
  queueChanged_.notify_one();
}

bool Recording::BeginFile(const std::string& fileName, unsigned timeLimitSeconds, RecordingRefusal& refusal) {
  refusal = RecordingRefusal::kCannotCreate;
  if (!Keeps() || running_) return false;
  const std::uint64_t newest = SlotAt(lastArrival_);
  NewFile file;
  {
    std::lock_guard lock(queueMutex_);
    if (newFile_) return false;
    file.firstSlot = FirstSlotOfLead(std::max(newest > keepFrames_ ? newest - keepFrames_ : 0, nextFileSlot_), newest);
  }
  if (timeLimitSeconds > 0) file.length = newest + SlotAt(timeLimitSeconds * GST_SECOND) - file.firstSlot;
  const AviAudioFormat audio{kSoundChannels, kSoundRate};
  file.withSound = !soundGone_;
  AviError error = AviError::kNone;
  file.writer = AviWriter::Create(fileName, videoFormat_, file.withSound ? &audio : nullptr, error);
  file.fileName = fileName;
  if (!file.writer) {
    refusal = error == AviError::kDiskFull ? RecordingRefusal::kDiskFull : RecordingRefusal::kCannotCreate;
    return false;
  }
  if (interFrames_ && file.length > 0) {
    // A key frame where this file ends lets the next one begin there, without a gap or a frame twice.
    const std::uint64_t end = TimeOfSlot(file.firstSlot + file.length);
    gst_element_send_event(encoderSource_, gst_video_event_new_downstream_force_key_unit(
                                               end, GST_CLOCK_TIME_NONE, end, TRUE, 0));
  }
  const std::uint64_t firstTime = TimeOfSlot(file.firstSlot);
  const std::uint64_t newestTime = TimeOfSlot(newest);
  leadMilliseconds_ = static_cast<std::uint32_t>((newestTime > firstTime ? newestTime - firstTime : 0) / GST_MSECOND);
  fileStartTime_ = firstTime;
  endedAt_ = 0;
  end_ = RecordingEnd::kRunning;
  running_ = true;
  fileTaking_ = true;
  {
    std::lock_guard lock(queueMutex_);
    newFile_ = std::move(file);
    queueChanged_.notify_one();
  }
  refusal = RecordingRefusal::kNone;
  return true;
}

// The slot a file begins at: `wanted` when frames are kept from there, else the oldest kept
// after it; with H.264 the newest key frame at or before it, no earlier than the last file's end.
std::uint64_t Recording::FirstSlotOfLead(std::uint64_t wanted, std::uint64_t newest) {
  std::lock_guard lock(keptMutex_);
  if (keptFrames_.empty()) return std::max(wanted, newest);
  if (!interFrames_) return std::max(wanted, keptFrames_.front().slot);
  std::optional<std::uint64_t> before, after;
  for (const KeptFrame& kept : keptFrames_) {
    if (!kept.keyFrame || kept.slot < nextFileSlot_) continue;
    if (kept.slot <= wanted) before = kept.slot;
    else if (!after) after = kept.slot;
  }
  return before.value_or(after.value_or(std::max(wanted, newest)));
}

// The encoder will hand over nothing more: the recording ends without waiting for it.
void Recording::EndEncoding(const std::string& words) {
  encoderEnded_ = true;
  if (end_ == RecordingEnd::kRunning) {
    std::lock_guard lock(wordsMutex_);
    problemWords_ = words;
  }
  End(RecordingEnd::kEncoderFailed);
}

RecordingProgress Recording::Progress() {
  RecordingProgress progress;
  if (running_) {
    const std::uint64_t end = endedAt_ != 0 ? endedAt_.load() : NowRunning();
    const std::uint64_t start = fileStartTime_;
    progress.elapsedMilliseconds = static_cast<std::uint32_t>((end > start ? end - start : 0) / GST_MSECOND);
  } else {
    progress.elapsedMilliseconds = fileMilliseconds_;
  }
  progress.framesWritten = framesWritten_;
  progress.framesDuplicated = framesDuplicated_;
  progress.framesDropped = framesDropped_;
  progress.soundSamples = soundSamples_;
  progress.soundMilliseconds = static_cast<std::uint32_t>(progress.soundSamples * 1000 / kSoundRate);
  progress.withSound = withSound_;
  progress.soundCut = soundCut_;
  {
    std::lock_guard lock(wordsMutex_);
    progress.soundProblem = soundProblem_;
    progress.problem = problemWords_;
  }
  progress.leadMilliseconds = leadMilliseconds_;
  progress.end = end_;
  return progress;
}

// The camera's own time of the frame, on the clock of the recording, keeps the frames evenly
// spaced however late each one arrives; the arrival time stands in for a frame without one,
// or with one too far from now to be believed, such as a frame held while the process was
// stopped. Times never go back, and leave out the process's pauses.
std::uint64_t Recording::TimeOf(const Frame& frame) {
  NowRunning();
  const std::uint64_t now = ClockRunning();
  std::uint64_t time = now;
  if (frame.captureTime > baseTime_) {
    const std::uint64_t taken = frame.captureTime - baseTime_;
    if (taken <= now && now - taken < kLatestFrame) time = taken;
  }
  lastFrameTime_ = std::max(timeline_.Map(time), lastFrameTime_ + 1);
  return lastFrameTime_;
}

std::uint64_t Recording::SlotAt(std::uint64_t runningTime) const {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(runningTime) * rateNumerator_ /
                                                 (static_cast<double>(rateDenominator_) * GST_SECOND)));
}

std::uint64_t Recording::TimeOfSlot(std::uint64_t slot) const {
  return gst_util_uint64_scale(slot, GST_SECOND * rateDenominator_, rateNumerator_);
}

std::uint64_t Recording::ClockRunning() const {
  const GstClockTime now = gst_clock_get_time(clock_.get());
  return now > baseTime_ ? now - baseTime_ : 0;
}

// Every thread of the recording that asks the time also tells the timeline that it runs.
std::uint64_t Recording::NowRunning() { return timeline_.Look(ClockRunning()); }

// The writer thread: chunks into the file, or kept while there is none; the header and index
// brought up to date every half second; at the end what the encoder and the sound input still
// hold, then the index.
void Recording::WriteLoop() {
  std::uint64_t lastSync = NowRunning();
  std::uint64_t drainUntil = 0;
  for (;;) {
    std::deque<Chunk> chunks;
    std::optional<NewFile> file;
    bool stopping = false;
    {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait_for(lock, std::chrono::milliseconds(50),
                             [this] { return !queue_.empty() || stopAsked_ || newFile_; });
      chunks.swap(queue_);
      queuedBytes_ = 0;
      stopping = stopAsked_;
      file.swap(newFile_);
    }
    if (file) OpenFile(std::move(*file));
    for (Chunk& chunk : chunks) {
      Route(chunk);
      if (chunk.bytes.capacity() >= frameBytes_) {
        std::lock_guard lock(queueMutex_);
        if (spareBuffers_.size() < 4) spareBuffers_.push_back(std::move(chunk.bytes));
      }
    }
    WatchBuses(stopping);
    const std::uint64_t now = NowRunning();
    if (!stopping) CheckFileEnd(now);
    if (fileOpen_ && fileWritable_ && now >= lastSync + kSyncInterval) {
      lastSync = now;
      if (!FlushSound() || !writer_->Sync()) {
        fileWritable_ = false;
        End(EndOf(writer_->Error()));
      }
    }
    if (!stopping && keepingEnds_ && !fileOpen_) EndAll();
    if (!stopping) continue;
    if (drainUntil == 0) {
      drainUntil = now + kDrainTimeout;
      if (interFrames_ && !keeping_) RepeatLastRawFrameUpTo(LastSlotAtEnd());
      if (encoder_) gst_app_src_end_of_stream(GST_APP_SRC(encoderSource_));
      if (sound_ && !soundEnded_) gst_element_send_event(sound_.get(), gst_event_new_eos());
    }
    if (((!encoder_ || encoderEnded_) && (!sound_ || soundEnded_)) || now >= drainUntil ||
        (fileOpen_ && !fileWritable_)) {
      break;
    }
  }
  Finish();
}

// A file's end that came from outside the writer, or from the clock: a camera that stopped,
// a time limit that the frames did not reach, a Stop whose frames have come.
void Recording::CheckFileEnd(std::uint64_t now) {
  if (!fileOpen_) return;
  const std::uint64_t lastArrival = lastArrival_;
  if (now > lastArrival + kLongestSilence) End(RecordingEnd::kCameraStopped);
  // A limit that the frames did not reach, for want of frames.
  const std::uint64_t limitTime = TimeOfSlot(fileStart_ + lastSlot_);
  if (lastSlot_ > 0 && now > limitTime + GST_SECOND) End(RecordingEnd::kTimeLimit);
  // A keeping recording goes on past the end, so what its encoder still holds of the file comes
  // soon after; a single file is completed at the recording's end.
  const std::uint64_t endedAt = endedAt_;
  if (keeping_ && end_ != RecordingEnd::kRunning && (now > endedAt + kDrainTimeout / 4 || !fileWritable_)) {
    CompleteFile();
  }
}

// A video chunk past a keeping recording's file ends the file's pictures; its sound goes on
// until it reaches them. What no file takes is kept.
void Recording::Route(Chunk& chunk) {
  if (fileOpen_ && keeping_) {
    if (chunk.kind == Chunk::Kind::kVideo && !videoEnded_) {
      const bool pastLimit = lastSlot_ > 0 && chunk.slot >= fileStart_ + lastSlot_;
      if (pastLimit) End(RecordingEnd::kTimeLimit);
      const std::uint64_t endSlot = pastLimit ? fileStart_ + lastSlot_ : SlotAt(endedAt_);
      if (pastLimit || (end_ != RecordingEnd::kRunning && chunk.slot >= endSlot)) EndPictures(endSlot);
    }
    if (videoEnded_) {
      if (chunk.kind == Chunk::Kind::kSound && fileWritable_) {
        WriteSound(chunk.bytes, chunk.slot);
        if (soundPosition_ >= SoundFramesUntilPicturesEnd() ||
            (chunk.slot != GST_CLOCK_TIME_NONE &&
             chunk.slot + SoundLength(chunk.bytes.size()) >= TimeOfSlot(fileStart_) + soundUntil_)) {
          CompleteFile();
        }
      }
      KeepChunk(chunk);
      return;
    }
  }
  if (fileOpen_) {
    if (fileWritable_ && !WriteChunk(chunk)) {
      fileWritable_ = false;
      End(EndOf(writer_->Error()));
    }
    return;
  }
  if (keeping_) KeepChunk(chunk);
}

// The kept seconds, a margin and, with H.264, the frames back to a key frame before them; no
// more than kLargestLead in all.
void Recording::KeepChunk(Chunk& chunk) {
  keptBytes_ += chunk.bytes.size();
  const bool video = chunk.kind == Chunk::Kind::kVideo;
  const std::uint64_t newest = video ? chunk.slot : 0;
  const bool keyFrame = chunk.keyFrame;
  kept_.push_back(std::move(chunk));
  std::lock_guard lock(keptMutex_);
  if (video) keptFrames_.push_back({newest, keyFrame});
  const std::uint64_t oldestWanted = newest > keepFrames_ + marginFrames_ ? newest - keepFrames_ - marginFrames_ : 0;
  auto dropFront = [this] {
    if (kept_.front().kind == Chunk::Kind::kVideo) keptFrames_.pop_front();
    keptBytes_ -= kept_.front().bytes.size();
    kept_.pop_front();
  };
  // A frame goes once the next one, or with H.264 the next key frame, is old enough to begin at.
  while (video && keptFrames_.size() > 1) {
    std::size_t next = 1;
    while (interFrames_ && next < keptFrames_.size() && !keptFrames_[next].keyFrame) ++next;
    if (next >= keptFrames_.size() || keptFrames_[next].slot > oldestWanted) break;
    for (std::size_t dropped = 0; dropped < next;) {
      dropped += kept_.front().kind == Chunk::Kind::kVideo;
      dropFront();
    }
  }
  if (keptBytes_ > kLargestLead && !keptWereCut_) {
    keptWereCut_ = true;
    std::fprintf(stderr, "quorvane: the seconds kept before a recording take more than %llu MB; the oldest are let go\n",
                 static_cast<unsigned long long>(kLargestLead >> 20));
  }
  while (keptBytes_ > kLargestLead && !kept_.empty()) dropFront();
  // Sound before the oldest kept frame, or without a time to place it by, is of no use.
  const std::uint64_t window = TimeOfSlot(keepFrames_ + marginFrames_);
  const std::uint64_t latest = lastArrival_;
  const std::uint64_t oldestTime = !keptFrames_.empty() ? TimeOfSlot(keptFrames_.front().slot)
                                   : latest > window   ? latest - window
                                                       : 0;
  while (!kept_.empty() && kept_.front().kind == Chunk::Kind::kSound &&
         (kept_.front().slot == GST_CLOCK_TIME_NONE ||
          kept_.front().slot + SoundLength(kept_.front().bytes.size()) < oldestTime)) {
    dropFront();
  }
}

void Recording::EndPictures(std::uint64_t endSlot) {
  videoEnded_ = true;
  soundUntil_ = endSlot > fileStart_ ? TimeOfSlot(endSlot) - TimeOfSlot(fileStart_) : 0;
  if (!withSound_ || soundEnded_) CompleteFile();
}

void Recording::OpenFile(NewFile file) {
  writer_ = std::move(file.writer);
  fileName_ = std::move(file.fileName);
  fileOpen_ = true;
  fileWritable_ = true;
  fileStart_ = file.firstSlot;
  lastSlot_ = file.length;
  withSound_ = file.withSound;
  framesWritten_ = 0;
  framesDuplicated_ = 0;
  framesDropped_ = 0;
  soundSamples_ = 0;
  soundCut_ = false;
  fileMilliseconds_ = 0;
  previousFrame_.clear();
  pendingSound_.clear();
  soundAlignment_ = SoundAlignment(kSoundRate);
  soundPosition_ = 0;
  videoEnded_ = false;
  // A kept file's sound, which may come ahead of its pictures, ends at its time limit.
  soundUntil_ = keeping_ && lastSlot_ > 0 ? TimeOfSlot(lastSlot_) : GST_CLOCK_TIME_NONE;
  std::deque<Chunk> kept;
  kept.swap(kept_);
  keptBytes_ = 0;
  {
    std::lock_guard lock(keptMutex_);
    keptFrames_.clear();
  }
  for (Chunk& chunk : kept) {
    if (chunk.kind != Chunk::Kind::kVideo || chunk.slot >= fileStart_) Route(chunk);
  }
}

// Where a stopped or timed recording ends: at its time limit, or at its stop, but at most a
// second after the frames that came.
std::uint64_t Recording::LastSlotAtEnd() {
  const RecordingEnd end = end_;
  if (end != RecordingEnd::kTimeLimit && end != RecordingEnd::kStopped) return 0;
  std::uint64_t taken = framesWritten_;
  if (interFrames_ && !keeping_) {
    std::lock_guard lock(queueMutex_);
    taken = lastRawFrame_ ? lastRawSlot_ + 1 : 0;
  }
  const std::uint64_t endSlot = SlotAt(endedAt_);
  std::uint64_t last = std::min<std::uint64_t>(endSlot > fileStart_ ? endSlot - fileStart_ : 0, taken + SlotAt(GST_SECOND));
  if (lastSlot_ > 0) last = end == RecordingEnd::kTimeLimit ? lastSlot_ : std::min(last, lastSlot_);
  return last;
}

void Recording::KeepLastRawFrame(GstBuffer* buffer, std::uint64_t slot) {
  std::lock_guard lock(queueMutex_);
  lastRawFrame_.reset(gst_buffer_ref(buffer));
  lastRawSlot_ = slot;
}

// The encoder's videorate fills the places up to this last frame.
void Recording::RepeatLastRawFrameUpTo(std::uint64_t last) {
  platform::GstBufferPtr repeat;
  {
    std::lock_guard lock(queueMutex_);
    if (!lastRawFrame_ || last <= lastRawSlot_ + 1) return;
    repeat.reset(gst_buffer_copy(lastRawFrame_.get()));
  }
  if (!repeat) return;
  GST_BUFFER_PTS(repeat.get()) = TimeOfSlot(last - 1);
  gst_app_src_push_buffer(GST_APP_SRC(encoderSource_), repeat.release());
}

bool Recording::WriteChunk(Chunk& chunk) {
  switch (chunk.kind) {
    case Chunk::Kind::kVideo:
      return WriteVideo(chunk.bytes, chunk.slot, chunk.keyFrame);
    case Chunk::Kind::kSound:
      return WriteSound(chunk.bytes, chunk.slot);
  }
  return true;
}

// The places between the last frame and this one are filled with the last frame, those
// before the first frame with the first.
bool Recording::WriteVideo(std::vector<std::uint8_t>& bytes, std::uint64_t recordingSlot, bool keyFrame) {
  if (!FlushSound()) return false;
  // A file of H.264 begins with a key frame, there where it is.
  if (keeping_ && interFrames_ && framesWritten_ == 0) {
    if (!keyFrame || recordingSlot < fileStart_) {
      ++framesDropped_;
      return true;
    }
    fileStart_ = recordingSlot;
  }
  const std::uint64_t slot = recordingSlot >= fileStart_ ? recordingSlot - fileStart_ : 0;
  if (recordingSlot < fileStart_ || slot < framesWritten_ || (lastSlot_ > 0 && slot >= lastSlot_)) {
    ++framesDropped_;
    return true;
  }
  if (!FillUpTo(slot, previousFrame_.empty() ? bytes : previousFrame_)) return false;
  if (!writer_->WriteVideoFrame(bytes.data(), bytes.size(), keyFrame)) return false;
  ++framesWritten_;
  previousFrame_.swap(bytes);
  return true;
}

bool Recording::FillUpTo(std::uint64_t slot, const std::vector<std::uint8_t>& frame) {
  while (framesWritten_ < slot && !frame.empty()) {
    if (!writer_->WriteVideoFrame(frame.data(), frame.size())) return false;
    ++framesWritten_;
    ++framesDuplicated_;
  }
  return true;
}

bool Recording::WriteSound(const std::vector<std::uint8_t>& bytes, std::uint64_t recordingTime) {
  std::uint64_t frames = bytes.size() / kSoundFrameBytes;
  std::uint64_t time = recordingTime;
  std::size_t first = 0;  // sample frames before the file's start
  if (time != GST_CLOCK_TIME_NONE) {
    const std::uint64_t start = TimeOfSlot(fileStart_);
    if (time < start) {
      first = static_cast<std::size_t>(std::min<std::uint64_t>(frames, gst_util_uint64_scale(start - time, kSoundRate, GST_SECOND)));
      time = start;
    }
    time -= start;
  }
  if (first >= frames) return true;
  const std::uint8_t* heard = bytes.data() + first * kSoundFrameBytes;
  frames -= first;
  const SoundAlignment::Placement placement =
      soundAlignment_.Place(time == GST_CLOCK_TIME_NONE ? SoundAlignment::kNoTime : time, frames, soundPosition_);
  std::uint64_t silence = placement.silence;
  std::uint64_t end = frames;
  // Once the file's pictures have ended, its sound ends where they do.
  if (soundUntil_ != GST_CLOCK_TIME_NONE) {
    const std::uint64_t last = SoundFramesUntilPicturesEnd();
    const std::uint64_t room = last > soundPosition_ ? last - soundPosition_ : 0;
    silence = std::min(silence, room);
    end = std::max(placement.skipped, std::min<std::uint64_t>(frames, placement.skipped + room - silence));
  }
  pendingSound_.insert(pendingSound_.end(), silence * kSoundFrameBytes, 0);
  pendingSound_.insert(pendingSound_.end(), heard + placement.skipped * kSoundFrameBytes, heard + end * kSoundFrameBytes);
  soundPosition_ += silence + end - placement.skipped;
  return true;
}

std::uint64_t Recording::SoundFramesUntilPicturesEnd() const {
  return gst_util_uint64_scale(soundUntil_, kSoundRate, GST_SECOND);
}

bool Recording::FlushSound() {
  if (pendingSound_.size() < kSoundFrameBytes) return true;
  const std::size_t whole = pendingSound_.size() - pendingSound_.size() % kSoundFrameBytes;
  if (!writer_->WriteAudio(pendingSound_.data(), whole)) return false;
  soundSamples_ += whole / kSoundFrameBytes;
  pendingSound_.erase(pendingSound_.begin(), pendingSound_.begin() + static_cast<std::ptrdiff_t>(whole));
  return true;
}

void Recording::WatchBuses(bool stopping) {
  if (encoder_ && !encoderEnded_) {
    GstBusPtr bus(gst_element_get_bus(encoder_.get()));
    while (GstMessagePtr message{gst_bus_pop_filtered(bus.get(), kWatchedMessages)}) {
      platform::ReportBusProblem(message.get());
      if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) encoderEnded_ = true;
      if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        EndEncoding(platform::ProblemWords(message.get()));
        break;
      }
    }
  }
  if (sound_ && !soundEnded_) {
    GstBusPtr bus(gst_element_get_bus(sound_.get()));
    while (GstMessagePtr message{gst_bus_pop_filtered(bus.get(), kWatchedMessages)}) {
      platform::ReportBusProblem(message.get());
      if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) {
        // Asked for at the end; before it, the input ran out of sound.
        if (stopping) soundEnded_ = true;
        else EndSound("the sound input ended");
        break;
      }
      if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        EndSound("the sound input failed (" + platform::ProblemWords(message.get()) + ")");
        break;
      }
    }
  }
}

// The video goes on; the sound stream of the file ends here, and is left out of the file
// when it got no sound at all.
void Recording::EndSound(const std::string& problem) {
  std::fprintf(stderr, "quorvane: %s: %s; the recording goes on without sound\n",
               fileName_.empty() ? kKeptName : fileName_.c_str(), problem.c_str());
  soundEnded_ = true;
  soundGone_ = true;
  soundCut_ = true;
  withSound_ = soundPosition_ > 0;
  {
    std::lock_guard lock(wordsMutex_);
    soundProblem_ = problem;
  }
  gst_element_set_state(sound_.get(), GST_STATE_NULL);
  platform::TakeOver(this);
}

void Recording::Finish() {
  if (encoder_) gst_element_set_state(encoder_.get(), GST_STATE_NULL);
  if (sound_) gst_element_set_state(sound_.get(), GST_STATE_NULL);
  platform::TakeOver(this);
  EndFile(RecordingEnd::kStopped);
  if (fileOpen_) CompleteFile();
}

// A recording lasts until its end, and one with a time limit that long: the frames that a
// camera late by up to a second has not delivered yet repeat the last one. H.264 frames were
// repeated before the encoder, or come on after the end.
void Recording::CompleteFile() {
  const RecordingEnd ended = end_;
  if (fileWritable_ && !interFrames_ && (ended == RecordingEnd::kTimeLimit || ended == RecordingEnd::kStopped)) {
    if (!FillUpTo(LastSlotAtEnd(), previousFrame_)) end_ = EndOf(writer_->Error());
  }
  const bool flushed = FlushSound();
  // The last of the file that did not reach the disk makes a stop a failure.
  if (!writer_->Finish() || !flushed) {
    const RecordingEnd end = end_;
    if (end == RecordingEnd::kStopped || end == RecordingEnd::kTimeLimit) end_ = EndOf(writer_->Error());
  }
  withSound_ = writer_->AudioSamples() > 0;
  const std::uint32_t frames = framesWritten_;
  fileMilliseconds_ = static_cast<std::uint32_t>(gst_util_uint64_scale(frames, 1000ull * rateDenominator_, rateNumerator_));
  char sound[40] = "";
  if (setup_.withAudio) {
    std::snprintf(sound, sizeof sound, "; sound %.1f s", static_cast<double>(writer_->AudioSamples()) / kSoundRate);
  }
  char lead[48] = "";
  if (keeping_) std::snprintf(lead, sizeof lead, "; from %.1f s before", leadMilliseconds_ / 1000.0);
  std::fprintf(stderr, "quorvane: recording %s: %u frames written, %u dropped, %u repeated, %.1f s%s%s; %s\n",
               fileName_.c_str(), frames, framesDropped_.load(), framesDuplicated_.load(),
               static_cast<double>(fileMilliseconds_) / 1000, sound, lead, Describe(end_));
  {
    std::lock_guard lock(queueMutex_);
    nextFileSlot_ = fileStart_ + frames;
  }
  writer_.reset();
  fileOpen_ = false;
  fileTaking_ = false;
  running_ = false;
}

}  // namespace capture
