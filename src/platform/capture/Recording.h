#pragma once
// One recording of the capture service: the camera's frames, and the sound of an audio
// source when asked and there is one, written into an AVI file in the background. The file
// stays playable throughout: twice a second its header and index are brought up to date and
// it is flushed to the disk. A keeping recording holds the last seconds in memory, as the file
// will store them, and writes one file after another, each beginning that long before it was
// asked for.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/GstHandles.h"
#include "platform/capture/AviWriter.h"
#include "platform/capture/CaptureDriver.h"
#include "platform/capture/Compression.h"
#include "platform/capture/Frame.h"
#include "platform/capture/RecordingTimeline.h"
#include "platform/capture/SoundAlignment.h"

typedef struct _GstAppSink GstAppSink;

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

// Why a recording did not start.
enum class RecordingRefusal {
  kNone,
  kCannotCreate,  // the file cannot be written: no such folder, no right to write there
  kDiskFull,
  kUnsupported,   // a picture size or rate that an AVI file cannot hold
};

// How a recording ended.
enum class RecordingEnd {
  kRunning,
  kStopped,        // by Stop
  kTimeLimit,
  kDiskFull,
  kFileTooLarge,   // the file system's or the process's largest file size, or a full index
  kWriteFailed,
  kCameraStopped,  // no frame came for a while
  kEncoderFailed,  // the pictures could not be compressed
};

struct RecordingProgress {
  std::uint32_t framesWritten = 0;     // video frames that went into the file
  std::uint32_t framesDuplicated = 0;  // among them, repeats that filled a late camera frame's place
  std::uint32_t framesDropped = 0;     // camera frames that did not go into the file
  std::uint32_t elapsedMilliseconds = 0;   // of the recording, pauses left out; once complete, the file's length
  std::uint64_t soundSamples = 0;      // sample frames of sound in the file
  std::uint32_t soundMilliseconds = 0; // their length
  bool withSound = false;              // the file has a sound stream
  bool soundCut = false;               // the sound failed or ended before the pictures did
  std::string soundProblem;            // why there is no sound or it was cut, GStreamer's words with it
  std::string problem;                 // GStreamer's words on an encoder failure that ended the recording
  std::uint32_t leadMilliseconds = 0;  // how long before it was asked for the file begins
  RecordingEnd end = RecordingEnd::kRunning;
};

// What a keeping recording may hold in memory, and so how many seconds it keeps at most.
constexpr std::uint64_t kLargestLead = 256u << 20;
constexpr unsigned kLongestLeadSeconds = 10;
// The seconds of a lead that fit in kLargestLead at this many bytes a second (0: not known,
// none), with the memory a file's start needs beyond them.
unsigned LeadSecondsThatFit(std::uint64_t bytesPerSecond, const Compression& compression);

class Recording final : public FrameListener {
 public:
  // The sound comes from this GStreamer source unless QUORVANE_AUDIO_SOURCE names another.
  static constexpr const char* kDefaultAudioSource = "autoaudiosrc";

  // Null, with the reason, when the recording cannot start; no file is then made. Without a
  // sound source that works, a recording asked with sound is made without it.
  static std::unique_ptr<Recording> Start(const RecordingSetup& setup, RecordingRefusal& refusal);
  // A recording that makes no file yet and keeps the last `keepSeconds` (1 to
  // kLongestLeadSeconds) of pictures and sound; the setup's file name and time limit are not used.
  static std::unique_ptr<Recording> Keep(const RecordingSetup& setup, unsigned keepSeconds, RecordingRefusal& refusal);
  // Stops the recording and waits until its file is complete.
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // From the camera's streaming thread.
  void OnFrame(const Frame& frame) override;

  // Ends the recording's file: what was taken is written, then the index. Returns at once; safe
  // from any thread and more than once. A keeping recording goes on keeping.
  void Stop();
  // Once the file was ended, by Stop, its time limit or a failure: frames no longer go into it.
  bool Stopped() const { return !fileTaking_; }
  // From Start or BeginFile until the file is complete.
  bool Running() const { return running_; }
  // Of the running or the last file.
  RecordingProgress Progress();

  // Whether the recording keeps seconds and can begin a file.
  bool Keeps() const { return keepFrames_ > 0 && accepting_ && !keepingEnds_; }
  // A keeping recording's next file: it begins the kept seconds before the newest frame, or
  // where the last file ended when that is later, and ends `timeLimitSeconds` after the newest
  // frame (0: at Stop). For H.264 it begins at a key frame, the newest at or before that
  // moment. Refused while a file runs, or when the file cannot be made.
  bool BeginFile(const std::string& fileName, unsigned timeLimitSeconds, RecordingRefusal& refusal);
  // The keeping ends; a file that runs still ends as it would have.
  void EndKeeping();

 private:
  // What the streaming threads hand to the writer thread.
  struct Chunk {
    enum class Kind { kVideo, kSound } kind;
    std::vector<std::uint8_t> bytes;
    std::uint64_t slot = 0;  // the frame's place in the file, or the sound's running time
    bool keyFrame = true;
  };

  // A file the writer thread is to take over, and the frames that go into it, on the
  // recording's own count of frames.
  struct NewFile {
    std::unique_ptr<AviWriter> writer;
    std::string fileName;
    std::uint64_t firstSlot = 0;
    std::uint64_t length = 0;  // in frames; 0: until Stop
    bool withSound = false;
  };
  struct KeptFrame {
    std::uint64_t slot;
    bool keyFrame;
  };

  Recording(const RecordingSetup& setup, unsigned keepSeconds);
  static std::unique_ptr<Recording> Launch(const RecordingSetup& setup, unsigned keepSeconds, RecordingRefusal& refusal);
  std::uint64_t FirstSlotOfLead(std::uint64_t wanted, std::uint64_t newest);
  void End(RecordingEnd why);
  void EndFile(RecordingEnd why);
  void EndAll();
  void EndEncoding(const std::string& words);
  void Push(Chunk chunk);
  std::vector<std::uint8_t> TakeBuffer(std::size_t size);
  void WriteLoop();
  void OpenFile(NewFile file);
  void Route(Chunk& chunk);
  void KeepChunk(Chunk& chunk);
  void CheckFileEnd(std::uint64_t now);
  void EndPictures(std::uint64_t endSlot);
  void CompleteFile();
  bool WriteChunk(Chunk& chunk);
  bool WriteVideo(std::vector<std::uint8_t>& bytes, std::uint64_t slot, bool keyFrame);
  bool FillUpTo(std::uint64_t slot, const std::vector<std::uint8_t>& frame);
  std::uint64_t LastSlotAtEnd();
  void KeepLastRawFrame(GstBuffer* buffer, std::uint64_t slot);
  void RepeatLastRawFrameUpTo(std::uint64_t last);
  bool QueueIsFull();
  std::uint64_t SoundFramesUntilPicturesEnd() const;
  bool WriteSound(const std::vector<std::uint8_t>& bytes, std::uint64_t runningTime);
  bool FlushSound();
  void WatchBuses(bool stopping);
  void EndSound(const std::string& problem);
  void Finish();
  std::uint64_t NowRunning();
  std::uint64_t ClockRunning() const;
  std::uint64_t SlotAt(std::uint64_t runningTime) const;
  std::uint64_t TimeOfSlot(std::uint64_t slot) const;
  std::uint64_t TimeOf(const Frame& frame);
  static GstFlowReturn OnEncodedSample(GstAppSink* sink, gpointer self);
  static GstFlowReturn OnSoundSample(GstAppSink* sink, gpointer self);

  // Set at construction and by Start, then only read.
  const RecordingSetup setup_;
  const bool interFrames_;           // H.264: a frame depends on those before it, so none is repeated in the file
  const bool keeping_;               // keeps seconds and writes file after file
  std::uint32_t rateNumerator_ = 0;  // reduced
  std::uint32_t rateDenominator_ = 1;
  std::uint64_t keepFrames_ = 0;     // kept seconds, in frames; 0: a single file from Start
  std::uint64_t marginFrames_ = 0;   // kept beyond them: an H.264 key frame before, a file's start
  std::size_t rowSize_ = 0;          // of a DIB row, padded to 4 bytes
  std::size_t frameBytes_ = 0;
  std::uint64_t maxQueuedBytes_ = 0;
  platform::GstClockPtr clock_;
  std::uint64_t baseTime_ = 0;
  platform::GstElementPtr encoder_;  // appsrc ! ... ! jpegenc or x264enc ! appsink; null for full frames
  GstElement* encoderSource_ = nullptr;
  int encoderBytesPerPixel_ = 0;
  platform::GstElementPtr sound_;    // source ! audioconvert ! audioresample ! S16LE ! appsink
  AviVideoFormat videoFormat_;
  std::thread writerThread_;

  // The camera's streaming thread alone (its calls to OnFrame never overlap).
  std::uint64_t lastFrameTime_ = 0;
  std::uint64_t nextSlot_ = 0;

  // Shared by the streaming threads, the writer thread and the caller.
  std::atomic<bool> accepting_{false};  // the recording takes frames: from Start to the end of all
  std::atomic<bool> fileTaking_{false}; // its file takes them
  std::atomic<bool> running_{false};
  std::atomic<bool> keepingEnds_{false};
  std::atomic<bool> soundGone_{false};    // the sound input failed: later files have none
  std::atomic<std::uint64_t> fileStartTime_{0};  // running time of the file's first frame
  std::atomic<std::uint32_t> leadMilliseconds_{0};
  std::atomic<std::uint64_t> lastArrival_{0};  // running time of the newest camera frame
  std::atomic<std::uint64_t> endedAt_{0};      // running time of the end; 0 while recording
  std::atomic<std::uint32_t> framesDropped_{0};
  std::atomic<std::uint32_t> framesWritten_{0};
  std::atomic<std::uint32_t> framesDuplicated_{0};
  std::atomic<std::uint64_t> soundSamples_{0};
  std::atomic<bool> withSound_{false};
  std::atomic<RecordingEnd> end_{RecordingEnd::kRunning};
  std::atomic<std::uint32_t> fileMilliseconds_{0};  // set once the file is complete
  std::atomic<bool> soundCut_{false};
  mutable std::mutex wordsMutex_;  // guards the two below
  std::string soundProblem_;
  std::string problemWords_;
  RecordingTimeline timeline_;
  // The queue to the writer thread, and the buffers it gives back for reuse.
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Chunk> queue_;
  std::uint64_t queuedBytes_ = 0;
  bool stopAsked_ = false;
  std::optional<NewFile> newFile_;
  std::uint64_t nextFileSlot_ = 0;  // where the last file ended: the next begins there at the earliest
  std::vector<std::vector<std::uint8_t>> spareBuffers_;
  platform::GstBufferPtr lastRawFrame_;  // H.264: the last frame handed to the encoder, and its place
  std::uint64_t lastRawSlot_ = 0;

  // Start, then the writer thread alone: the pipelines that have nothing more to hand over.
  bool encoderEnded_ = false;
  bool soundEnded_ = false;

  // What is kept, by slot, for BeginFile to choose a start among.
  std::mutex keptMutex_;
  std::deque<KeptFrame> keptFrames_;

  // The writer thread alone.
  std::unique_ptr<AviWriter> writer_;
  std::string fileName_;
  bool fileOpen_ = false;
  bool fileWritable_ = false;
  std::uint64_t fileStart_ = 0;     // the slot of the file's first frame
  std::uint64_t lastSlot_ = 0;      // of the time limit, counted in the file; 0: none
  bool videoEnded_ = false;         // the file has its pictures and waits for its sound
  std::uint64_t soundUntil_ = UINT64_MAX;  // the sound's end in the file, once its pictures ended
  std::deque<Chunk> kept_;
  std::uint64_t keptBytes_ = 0;
  bool keptWereCut_ = false;
  std::vector<std::uint8_t> previousFrame_;
  std::vector<std::uint8_t> pendingSound_;
  SoundAlignment soundAlignment_;
  std::uint64_t soundPosition_ = 0;  // sample frames handed on to the file, silence included
};

}  // namespace capture
