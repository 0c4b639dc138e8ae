#pragma once
// One recording of the capture service: the camera's frames, and the sound of an audio
// source when asked, written into an AVI file by a pipeline of its own, in the background.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/capture/CaptureDriver.h"
#include "platform/capture/Compression.h"
#include "platform/capture/Frame.h"

// GStreamer's types, declared here so that its headers stay in the source.
typedef struct _GstElement GstElement;
typedef struct _GstClock GstClock;

namespace capture {

struct RecordingSetup {
  std::string fileName;
  FrameSize size;
  int rateNumerator = 0;  // frames per second, as a fraction
  int rateDenominator = 1;
  Compression compression;
  bool withAudio = false;
  unsigned timeLimitSeconds = 0;  // 0: until Stop
};

struct RecordingProgress {
  std::uint32_t framesWritten = 0;     // video frames that went into the file
  std::uint32_t framesDuplicated = 0;  // among them, repeats that filled a late camera frame's place
  std::uint32_t framesDropped = 0;     // camera frames that did not go into the file
  std::uint32_t elapsedMilliseconds = 0;
};

class Recording final : public FrameListener {
 public:
  // The sound comes from this GStreamer source unless QUORVANE_AUDIO_SOURCE names another.
  static constexpr const char* kDefaultAudioSource = "autoaudiosrc";

  // Null when the recording cannot start (a folder that does not exist, a full disk, no audio
  // source, a picture size or rate that an AVI cannot hold); no file is then left behind.
  static std::unique_ptr<Recording> Start(const RecordingSetup& setup);
  // Stops the recording and waits until its file is complete.
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // From the camera's streaming thread.
  void OnFrame(const Frame& frame) override;

  // Ends the recording: what was taken is written, then the index. Returns at once; safe from
  // any thread and more than once. The time limit calls it too.
  void Stop();
  // Once Stop was called, by the caller, the time limit or a failure: frames are no longer taken.
  bool Stopped() const { return stopping_; }
  // From Start until the file is complete, or the pipeline has failed.
  bool Running() const { return running_; }
  RecordingProgress Progress() const;

 private:
  explicit Recording(const RecordingSetup& setup);
  bool Build();
  bool Play();
  void Abandon();
  void WatchBus();
  void KeepFinalCounts();
  std::uint64_t NowRunning() const;
  std::uint64_t TimeOf(const Frame& frame);

  // Set at construction and by Start on the user-interface thread, then only read.
  const RecordingSetup setup_;
  GstElement* pipeline_ = nullptr;
  GstElement* videoSource_ = nullptr;  // appsrc
  GstElement* videoRate_ = nullptr;
  GstElement* audioSource_ = nullptr;
  GstElement* fileSink_ = nullptr;
  GstClock* clock_ = nullptr;
  std::uint64_t baseTime_ = 0;
  std::size_t frameBytes_ = 0;
  int frameStride_ = 0;
  std::uint64_t maxQueuedBytes_ = 0;

  // Shared by the camera's streaming thread (OnFrame), the bus thread and the caller.
  std::atomic<bool> accepting_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::uint32_t> framesRefused_{0};
  std::atomic<std::uint64_t> stoppedAt_{0};  // running time of the end; 0 while recording
  // The camera's streaming thread alone (its calls to OnFrame never overlap).
  std::uint64_t lastFrameTime_ = 0;

  // The frame rate element's counters are read live until the bus thread keeps their last
  // values, under countsMutex_, before it takes the pipeline down and they are reset.
  mutable std::mutex countsMutex_;
  bool countsFinal_ = false;
  std::uint32_t finalWritten_ = 0;
  std::uint32_t finalDuplicated_ = 0;
  std::uint32_t finalDropped_ = 0;

  std::thread busThread_;
};

}  // namespace capture
