#pragma once
// An AVI file that stays playable while it is written. The layout is RIFF 'AVI ' (hdrl, movi,
// and idx1 once the file is finished), followed past 1 GB by RIFF 'AVIX' parts, with an OpenDML
// index: a super index per stream in the header, and in movi standard index chunks reserved
// ahead of the chunks they list. Sync brings the header and the index up to every chunk
// written so far and flushes the file to the disk, so that after a crash, a power loss or a
// full disk the file plays, and seeks, with what it held at its last Sync.
//
// One thread uses an AviWriter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/Compression.h"

struct iovec;

namespace capture {

struct AviVideoFormat {
  int width = 0;
  int height = 0;
  std::uint32_t rateNumerator = 0;  // frames per second, as a fraction
  std::uint32_t rateDenominator = 1;
  // Uncompressed: 24-bit bottom-up DIB frames, rows padded to 4 bytes; H.264: an Annex B
  // byte stream, one access unit per frame.
  Compression::Kind coding = Compression::Kind::kUncompressed;
};

// 16-bit PCM.
struct AviAudioFormat {
  int channels = 2;
  int sampleRate = 44100;
};

enum class AviError {
  kNone,
  kCannotCreate,  // the file could not be created
  kDiskFull,
  kFileTooLarge,  // the file system, a size limit or the index holds no more
  kWriteFailed,
};

class AviWriter {
 public:
  // A RIFF part stays below 1 GB, as OpenDML readers expect.
  static constexpr std::uint64_t kLargestRiff = 1000ull << 20;

  // Creates (or empties) the file and writes its header. Null, with `error`, on failure.
  // Tests make the RIFF parts small.
  static std::unique_ptr<AviWriter> Create(const std::string& fileName, const AviVideoFormat& video,
                                           const AviAudioFormat* audio, AviError& error,
                                           std::uint64_t largestRiff = kLargestRiff);
  // Closes the file as it stands at the last Sync or Finish.
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // One frame, or a run of whole 16-bit sample frames. False once anything failed: the chunk
  // that could not be written is cut off again, and Error() says why. Only a key frame is
  // one that a player may start or seek to.
  bool WriteVideoFrame(const std::uint8_t* data, std::size_t size, bool keyFrame = true);
  bool WriteAudio(const std::uint8_t* data, std::size_t size);
  // Header and index up to the last chunk written, then fdatasync.
  bool Sync();
  // The last Sync, and idx1 for players that know no other index (left out when no room is
  // left for it). A sound stream that got no sound is turned into JUNK, so that the file
  // has no stream without data. The writer takes no chunk afterwards.
  bool Finish();

  AviError Error() const { return error_; }
  std::uint32_t VideoFrames() const { return static_cast<std::uint32_t>(streams_[0].length); }
  std::uint64_t AudioSamples() const { return streams_.size() > 1 ? streams_[1].length : 0; }

 private:
  struct Entry {
    std::uint64_t dataOffset;  // of the chunk's data, in the file
    std::uint32_t size;
    bool keyFrame;
  };
  struct SuperEntry {
    std::uint64_t indexOffset;  // of the standard index chunk
    std::uint32_t indexSize;    // with its chunk header
    std::uint32_t duration;     // frames or sample frames it lists
  };
  struct Stream {
    char chunkId[4];
    char indexId[4];
    std::uint64_t listAt = 0;         // of the strl LIST chunk
    std::uint64_t headerAt = 0;       // of the strh chunk's data
    std::uint64_t superIndexAt = 0;   // of the indx chunk's data
    std::uint32_t sampleSize = 0;     // bytes per unit of length; 0: one chunk is one unit
    std::uint64_t length = 0;         // frames or sample frames written
    std::uint32_t largestChunk = 0;
    std::vector<SuperEntry> segments;
    // The current segment: its reserved index chunk, and the chunks it lists.
    std::uint64_t segmentAt = 0;
    std::uint32_t segmentCapacity = 0;
    std::vector<Entry> segment;
    std::size_t segmentWritten = 0;  // entries already in the file
    std::uint32_t segmentLength = 0;
  };
  struct LegacyEntry {
    std::uint32_t stream;
    std::uint32_t moviOffset;  // of the chunk header, from the 'movi' tag
    std::uint32_t size;
    bool keyFrame;
  };

  AviWriter(int file, const AviVideoFormat& video, const AviAudioFormat* audio, std::uint64_t largestRiff);
  bool SyncFolder(const std::string& fileName);
  bool WriteHeader();
  bool WriteChunk(std::size_t stream, const std::uint8_t* data, std::size_t size, std::uint64_t units, bool keyFrame);
  bool StartSegment();
  std::uint32_t SegmentIndexSize() const;
  bool DropEmptySound();
  bool StartNextRiff();
  bool WriteLegacyIndex();
  bool WriteSegmentIndex(Stream& stream);
  bool PatchHeaderAndIndex();
  bool Append(const void* data, std::size_t size);
  bool AppendParts(::iovec* parts, int count);
  bool Patch(std::uint64_t at, const void* data, std::size_t size);
  void Truncate(std::uint64_t at);
  bool Fail(int errorNumber);
  std::uint32_t SegmentCapacity() const;
  std::uint64_t PartBudgetFor(std::size_t stream, std::size_t size) const;

  int file_;
  const AviVideoFormat video_;
  const std::uint64_t largestRiff_;
  AviAudioFormat audioFormat_;
  std::vector<Stream> streams_;
  std::uint64_t end_ = 0;      // of the file as written: where the next chunk goes
  std::uint64_t dataEnd_ = 0;  // of the current movi list's last whole chunk
  std::uint64_t riffAt_ = 0;  // of the current RIFF chunk
  std::uint64_t moviAt_ = 0;  // of the current movi list's 'movi' tag
  bool firstRiff_ = true;
  std::uint32_t firstRiffFrames_ = 0;
  std::vector<LegacyEntry> legacy_;  // the chunks of the first RIFF, for idx1
  bool legacyIndexWritten_ = false;
  std::uint64_t mainHeaderAt_ = 0;   // of the avih chunk's data
  std::uint64_t odmlHeaderAt_ = 0;   // of the dmlh chunk's data
  AviError error_ = AviError::kNone;
  bool finished_ = false;
};

}  // namespace capture
