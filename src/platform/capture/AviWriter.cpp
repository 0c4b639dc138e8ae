#include "platform/capture/AviWriter.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/FileOperations.h"

namespace capture {
namespace {

// Segments: the standard index chunk reserved for a segment lists this many chunks of a
// stream; the first is small, so that a short recording carries little unused index, and
// each next one is twice as large. The super index holds this many segments.
constexpr std::uint32_t kFirstSegmentEntries = 256;
constexpr std::uint32_t kLargestSegmentEntries = 16384;
constexpr std::uint32_t kSuperIndexEntries = 1024;
constexpr std::uint32_t kSuperEntrySize = 16;       // qwOffset, dwSize, dwDuration
constexpr std::uint32_t kStandardEntrySize = 8;     // dwOffset, dwSize
constexpr std::uint32_t kIndexHeaderSize = 24;      // of indx and ix## data, before the entries
constexpr std::uint32_t kMainHeaderSize = 56;       // avih
constexpr std::uint32_t kStreamHeaderSize = 56;     // strh
constexpr std::uint32_t kOdmlHeaderSize = 248;      // dmlh
// avih dwFlags and idx1 dwFlags.
constexpr std::uint32_t AVIF_HASINDEX = 0x10;
constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr std::uint32_t AVIF_TRUSTCKTYPE = 0x800;
constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;
// bIndexType of indx and ix## chunks.
constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0;
constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 1;
// Offsets of the fields that a Sync updates, within avih and strh data.
constexpr std::uint32_t kMainFlags = 12;
constexpr std::uint32_t kMainTotalFrames = 16;
constexpr std::uint32_t kMainStreams = 24;
constexpr std::uint32_t kMainSuggestedBuffer = 28;
constexpr std::uint32_t kStreamLength = 32;
constexpr std::uint32_t kStreamSuggestedBuffer = 36;

// Little-endian bytes, as every RIFF field is.
class Bytes {
 public:
  void Tag(const char* tag) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(tag[i]));
  }
  void U8(std::uint8_t value) { data_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value));
    U32(static_cast<std::uint32_t>(value >> 32));
  }
  void Zeros(std::size_t count) { data_.resize(data_.size() + count, 0); }
  void U32At(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::size_t Size() const { return data_.size(); }
  const std::uint8_t* Data() const { return data_.data(); }

 private:
  std::vector<std::uint8_t> data_;
};

std::uint32_t LittleEndian(std::uint32_t value) {
  std::uint32_t stored = 0;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&stored);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return stored;
}

std::uint32_t Narrow(std::uint64_t value) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX)); }

std::uint32_t DibRowSize(int width) { return (3 * static_cast<std::uint32_t>(width) + 3) & ~3u; }

// The fourcc of strh's fccHandler and of BITMAPINFOHEADER's biCompression; null for BI_RGB.
const char* FourccOf(Compression::Kind coding) {
  switch (coding) {
    case Compression::Kind::kMotionJpeg:
      return "MJPG";
    case Compression::Kind::kH264:
      return "H264";
    case Compression::Kind::kUncompressed:
      break;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AviWriter> AviWriter::Create(const std::string& fileName, const AviVideoFormat& video,
                                             const AviAudioFormat* audio, AviError& error,
                                             std::uint64_t largestRiff) {
  const int file = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    error = errno == ENOSPC || errno == EDQUOT ? AviError::kDiskFull : AviError::kCannotCreate;
    return nullptr;
  }
  std::unique_ptr<AviWriter> writer(new AviWriter(file, video, audio, largestRiff));
  if (!writer->WriteHeader() || !writer->StartSegment() || !writer->Sync() || !writer->SyncFolder(fileName)) {
    error = writer->error_;
    return nullptr;
  }
  error = AviError::kNone;
  return writer;
}

AviWriter::AviWriter(int file, const AviVideoFormat& video, const AviAudioFormat* audio, std::uint64_t largestRiff)
    : file_(file), video_(video), largestRiff_(largestRiff) {
  Stream pictures;
  std::memcpy(pictures.chunkId, "00dc", 4);
  std::memcpy(pictures.indexId, "ix00", 4);
  streams_.push_back(pictures);
  if (audio != nullptr) {
    Stream sound;
    std::memcpy(sound.chunkId, "01wb", 4);
    std::memcpy(sound.indexId, "ix01", 4);
    sound.sampleSize = static_cast<std::uint32_t>(2 * audio->channels);
    streams_.push_back(sound);
  }
  audioFormat_ = audio != nullptr ? *audio : AviAudioFormat{};
}

AviWriter::~AviWriter() { ::close(file_); }

// The folder's entry of the new file: without it a power loss may take the whole file.
bool AviWriter::SyncFolder(const std::string& fileName) { return files::SyncFolderOf(fileName) || Fail(errno); }

bool AviWriter::WriteHeader() {
  const std::uint32_t usPerFrame = Narrow((1000000ull * video_.rateDenominator + video_.rateNumerator / 2) /
                                          std::max<std::uint32_t>(video_.rateNumerator, 1));
  Bytes h;
  h.Tag("RIFF");
  h.U32(0);
  h.Tag("AVI ");
  h.Tag("LIST");
  const std::size_t hdrlSizeAt = h.Size();
  h.U32(0);
  h.Tag("hdrl");
  h.Tag("avih");
  h.U32(kMainHeaderSize);
  mainHeaderAt_ = h.Size();
  h.U32(usPerFrame);
  h.U32(0);  // dwMaxBytesPerSec
  h.U32(0);  // dwPaddingGranularity
  h.U32(AVIF_ISINTERLEAVED | AVIF_TRUSTCKTYPE);
  h.U32(0);  // dwTotalFrames
  h.U32(0);  // dwInitialFrames
  h.U32(static_cast<std::uint32_t>(streams_.size()));
  h.U32(0);  // dwSuggestedBufferSize
  h.U32(static_cast<std::uint32_t>(video_.width));
  h.U32(static_cast<std::uint32_t>(video_.height));
  h.Zeros(16);

  for (std::size_t number = 0; number < streams_.size(); ++number) {
    Stream& stream = streams_[number];
    const bool isVideo = number == 0;
    h.Tag("LIST");
    stream.listAt = h.Size() - 4;
    const std::size_t strlSizeAt = h.Size();
    h.U32(0);
    h.Tag("strl");
    h.Tag("strh");
    h.U32(kStreamHeaderSize);
    stream.headerAt = h.Size();
    const std::uint32_t blockAlign = stream.sampleSize;
    h.Tag(isVideo ? "vids" : "auds");
    const char* fourcc = isVideo ? FourccOf(video_.coding) : nullptr;
    if (fourcc != nullptr) h.Tag(fourcc);
    else h.U32(0);
    h.U32(0);  // dwFlags
    h.U16(0);  // wPriority
    h.U16(0);  // wLanguage
    h.U32(0);  // dwInitialFrames
    h.U32(isVideo ? video_.rateDenominator : blockAlign);  // dwScale
    h.U32(isVideo ? video_.rateNumerator : blockAlign * static_cast<std::uint32_t>(audioFormat_.sampleRate));
    h.U32(0);  // dwStart
    h.U32(0);  // dwLength
    h.U32(0);  // dwSuggestedBufferSize
    h.U32(UINT32_MAX);  // dwQuality: the default
    h.U32(blockAlign);  // dwSampleSize
    h.U16(0);
    h.U16(0);
    h.U16(isVideo ? static_cast<std::uint16_t>(video_.width) : 0);
    h.U16(isVideo ? static_cast<std::uint16_t>(video_.height) : 0);

    h.Tag("strf");
    if (isVideo) {
      // BITMAPINFOHEADER; a positive height: rows bottom-up.
      h.U32(40);
      h.U32(40);
      h.U32(static_cast<std::uint32_t>(video_.width));
      h.U32(static_cast<std::uint32_t>(video_.height));
      h.U16(1);
      h.U16(24);
      if (fourcc != nullptr) h.Tag(fourcc);
      else h.U32(0);  // BI_RGB
      h.U32(DibRowSize(video_.width) * static_cast<std::uint32_t>(video_.height));
      h.Zeros(16);
    } else {
      // WAVEFORMATEX of 16-bit PCM.
      h.U32(18);
      h.U16(1);
      h.U16(static_cast<std::uint16_t>(audioFormat_.channels));
      h.U32(static_cast<std::uint32_t>(audioFormat_.sampleRate));
      h.U32(static_cast<std::uint32_t>(audioFormat_.sampleRate) * blockAlign);
      h.U16(static_cast<std::uint16_t>(blockAlign));
      h.U16(16);
      h.U16(0);
    }

    h.Tag("indx");
    h.U32(kIndexHeaderSize + kSuperEntrySize * kSuperIndexEntries);
    stream.superIndexAt = h.Size();
    h.U16(kSuperEntrySize / 4);  // wLongsPerEntry
    h.U8(0);                     // bIndexSubType
    h.U8(AVI_INDEX_OF_INDEXES);
    h.U32(0);  // nEntriesInUse
    h.Tag(stream.chunkId);
    h.Zeros(12 + kSuperEntrySize * kSuperIndexEntries);
    h.U32At(strlSizeAt, static_cast<std::uint32_t>(h.Size() - strlSizeAt - 4));
  }

  h.Tag("LIST");
  h.U32(4 + 8 + kOdmlHeaderSize);
  h.Tag("odml");
  h.Tag("dmlh");
  h.U32(kOdmlHeaderSize);
  odmlHeaderAt_ = h.Size();
  h.Zeros(kOdmlHeaderSize);
  h.U32At(hdrlSizeAt, static_cast<std::uint32_t>(h.Size() - hdrlSizeAt - 4));

  h.Tag("LIST");
  h.U32(0);
  h.Tag("movi");
  riffAt_ = 0;
  moviAt_ = h.Size() - 4;
  if (!Append(h.Data(), h.Size())) return false;
  dataEnd_ = end_;
  return true;
}

// The index room of one segment takes at most an eighth of a RIFF part, so that small parts
// still hold their chunks.
std::uint32_t AviWriter::SegmentCapacity() const {
  const std::size_t doublings = std::min<std::size_t>(streams_[0].segments.size(), 6);
  const std::uint32_t wanted = std::min(kLargestSegmentEntries, kFirstSegmentEntries << doublings);
  const std::uint64_t room = largestRiff_ / 8 / streams_.size();
  const std::uint64_t fits = room > 8 + kIndexHeaderSize ? (room - 8 - kIndexHeaderSize) / kStandardEntrySize : 0;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fits, 16, wanted));
}

std::uint32_t AviWriter::SegmentIndexSize() const { return 8 + kIndexHeaderSize + kStandardEntrySize * SegmentCapacity(); }

// Each stream's index chunk for the segment is reserved in full before the chunks it lists,
// all in one write; the streams take the new segment only once it is in the file.
bool AviWriter::StartSegment() {
  if (streams_[0].segments.size() >= kSuperIndexEntries) {
    error_ = AviError::kFileTooLarge;
    return false;
  }
  for (Stream& stream : streams_) {
    if (!stream.segments.empty() && !WriteSegmentIndex(stream)) return false;
  }
  const std::uint32_t capacity = SegmentCapacity();
  const std::uint32_t indexSize = SegmentIndexSize();
  const std::uint64_t start = end_;
  Bytes indexes;
  for (std::size_t number = 0; number < streams_.size(); ++number) {
    indexes.Tag(streams_[number].indexId);
    indexes.U32(indexSize - 8);
    indexes.U16(kStandardEntrySize / 4);
    indexes.U8(0);
    indexes.U8(AVI_INDEX_OF_CHUNKS);
    indexes.U32(0);  // nEntriesInUse
    indexes.Tag(streams_[number].chunkId);
    indexes.U64(start + number * indexSize);  // qwBaseOffset
    indexes.U32(0);
    indexes.Zeros(kStandardEntrySize * capacity);
  }
  if (!Append(indexes.Data(), indexes.Size())) {
    Truncate(start);
    return false;
  }
  for (std::size_t number = 0; number < streams_.size(); ++number) {
    Stream& stream = streams_[number];
    stream.segmentAt = start + number * indexSize;
    stream.segmentCapacity = capacity;
    stream.segment.clear();
    stream.segmentWritten = 0;
    stream.segmentLength = 0;
    stream.segments.push_back({stream.segmentAt, indexSize, 0});
  }
  dataEnd_ = end_;
  return true;
}

// What a chunk adds to the current RIFF part: itself, the index room of a new segment when
// its stream's is full, and in the first part its idx1 entry.
std::uint64_t AviWriter::PartBudgetFor(std::size_t number, std::size_t size) const {
  std::uint64_t needed = 8 + size + (size & 1);
  if (streams_[number].segment.size() >= streams_[number].segmentCapacity) needed += streams_.size() * SegmentIndexSize();
  if (firstRiff_) needed += 8 + 16 * (legacy_.size() + 1);
  return needed;
}

bool AviWriter::StartNextRiff() {
  for (Stream& stream : streams_) {
    if (!WriteSegmentIndex(stream)) return false;
  }
  if (firstRiff_) {
    if (!WriteLegacyIndex()) return false;
    firstRiffFrames_ = VideoFrames();
    firstRiff_ = false;
  }
  const std::uint32_t riffSize = LittleEndian(Narrow(end_ - riffAt_ - 8));
  const std::uint32_t moviSize = LittleEndian(Narrow(dataEnd_ - moviAt_));
  if (!Patch(riffAt_ + 4, &riffSize, 4) || !Patch(moviAt_ - 4, &moviSize, 4)) return false;
  Bytes parts;
  parts.Tag("RIFF");
  parts.U32(0);
  parts.Tag("AVIX");
  parts.Tag("LIST");
  parts.U32(0);
  parts.Tag("movi");
  const std::uint64_t start = end_;
  if (!Append(parts.Data(), parts.Size())) {
    Truncate(start);
    return false;
  }
  riffAt_ = start;
  moviAt_ = start + 20;
  dataEnd_ = end_;
  return StartSegment();
}

// idx1 after the first RIFF's movi list: its data chunks, offsets from the 'movi' tag.
bool AviWriter::WriteLegacyIndex() {
  Bytes index;
  index.Tag("idx1");
  index.U32(static_cast<std::uint32_t>(16 * legacy_.size()));
  for (const LegacyEntry& entry : legacy_) {
    index.Tag(streams_[entry.stream].chunkId);
    index.U32(entry.keyFrame ? AVIIF_KEYFRAME : 0);
    index.U32(entry.moviOffset);
    index.U32(entry.size);
  }
  const std::uint64_t start = end_;
  if (!Append(index.Data(), index.Size())) {
    Truncate(start);
    return false;
  }
  legacyIndexWritten_ = true;
  legacy_.clear();
  legacy_.shrink_to_fit();
  return true;
}

bool AviWriter::WriteVideoFrame(const std::uint8_t* data, std::size_t size, bool keyFrame) {
  return WriteChunk(0, data, size, 1, keyFrame);
}

bool AviWriter::WriteAudio(const std::uint8_t* data, std::size_t size) {
  if (streams_.size() < 2) return false;
  const std::uint32_t blockAlign = streams_[1].sampleSize;
  return WriteChunk(1, data, size - size % blockAlign, size / blockAlign, true);
}

bool AviWriter::WriteChunk(std::size_t number, const std::uint8_t* data, std::size_t size, std::uint64_t units,
                           bool keyFrame) {
  if (finished_ || error_ != AviError::kNone) return false;
  // The top bit of an index entry's size marks a frame that is no key frame.
  if (size == 0) return true;
  if (size >= 0x80000000u) return Fail(EFBIG);
  if (dataEnd_ + PartBudgetFor(number, size) - riffAt_ > largestRiff_ && !StartNextRiff()) return false;
  Stream& stream = streams_[number];
  if (stream.segment.size() >= stream.segmentCapacity && !StartSegment()) return false;

  const std::uint64_t start = end_;
  std::uint8_t header[8];
  std::memcpy(header, stream.chunkId, 4);
  const std::uint32_t storedSize = LittleEndian(static_cast<std::uint32_t>(size));
  std::memcpy(header + 4, &storedSize, 4);
  static const std::uint8_t kPad = 0;
  iovec parts[3] = {{header, 8}, {const_cast<std::uint8_t*>(data), size}, {const_cast<std::uint8_t*>(&kPad), size & 1}};
  if (!AppendParts(parts, 3)) {
    // What was written of this chunk goes again, so that the file ends with a whole chunk.
    Truncate(start);
    return false;
  }
  dataEnd_ = end_;
  stream.segment.push_back({start + 8, static_cast<std::uint32_t>(size), keyFrame});
  stream.segmentLength += static_cast<std::uint32_t>(units);
  stream.length += units;
  stream.largestChunk = std::max(stream.largestChunk, static_cast<std::uint32_t>(size));
  if (firstRiff_) {
    legacy_.push_back({static_cast<std::uint32_t>(number), Narrow(start - moviAt_), static_cast<std::uint32_t>(size), keyFrame});
  }
  return true;
}

bool AviWriter::WriteSegmentIndex(Stream& stream) {
  stream.segments.back().duration = stream.segmentLength;
  if (stream.segmentWritten == stream.segment.size()) return true;
  Bytes entries;
  for (std::size_t i = stream.segmentWritten; i < stream.segment.size(); ++i) {
    entries.U32(Narrow(stream.segment[i].dataOffset - stream.segmentAt));
    // OpenDML: the top bit of dwSize marks a chunk that is no key frame.
    entries.U32(stream.segment[i].size | (stream.segment[i].keyFrame ? 0 : 0x80000000u));
  }
  const std::uint64_t entriesAt = stream.segmentAt + 8 + kIndexHeaderSize + kStandardEntrySize * stream.segmentWritten;
  const std::uint32_t inUse = LittleEndian(static_cast<std::uint32_t>(stream.segment.size()));
  if ((entries.Size() > 0 && !Patch(entriesAt, entries.Data(), entries.Size())) ||
      !Patch(stream.segmentAt + 8 + 4, &inUse, 4)) {
    return false;
  }
  stream.segmentWritten = stream.segment.size();
  return true;
}

bool AviWriter::PatchHeaderAndIndex() {
  for (Stream& stream : streams_) {
    if (!WriteSegmentIndex(stream)) return false;
    Bytes super;
    super.U32(static_cast<std::uint32_t>(stream.segments.size()));
    if (!Patch(stream.superIndexAt + 4, super.Data(), super.Size())) return false;
    Bytes entries;
    for (const SuperEntry& segment : stream.segments) {
      entries.U64(segment.indexOffset);
      entries.U32(segment.indexSize);
      entries.U32(segment.duration);
    }
    if (!Patch(stream.superIndexAt + kIndexHeaderSize, entries.Data(), entries.Size())) return false;
    const std::uint32_t length = LittleEndian(Narrow(stream.length));
    const std::uint32_t largest = LittleEndian(stream.largestChunk);
    if (!Patch(stream.headerAt + kStreamLength, &length, 4) ||
        !Patch(stream.headerAt + kStreamSuggestedBuffer, &largest, 4)) {
      return false;
    }
  }
  std::uint32_t largestChunk = 0;
  for (const Stream& stream : streams_) largestChunk = std::max(largestChunk, stream.largestChunk);
  const std::uint32_t flags =
      LittleEndian(AVIF_ISINTERLEAVED | AVIF_TRUSTCKTYPE | (legacyIndexWritten_ ? AVIF_HASINDEX : 0));
  const std::uint32_t firstFrames = LittleEndian(firstRiff_ ? VideoFrames() : firstRiffFrames_);
  const std::uint32_t allFrames = LittleEndian(VideoFrames());
  const std::uint32_t suggested = LittleEndian(largestChunk + 8);
  // The current RIFF and its movi list end with the last chunk, or with idx1 after it.
  const std::uint32_t riffSize = LittleEndian(Narrow(end_ - riffAt_ - 8));
  const std::uint32_t moviSize = LittleEndian(Narrow(dataEnd_ - moviAt_));
  return Patch(mainHeaderAt_ + kMainFlags, &flags, 4) && Patch(mainHeaderAt_ + kMainTotalFrames, &firstFrames, 4) &&
         Patch(mainHeaderAt_ + kMainSuggestedBuffer, &suggested, 4) && Patch(odmlHeaderAt_, &allFrames, 4) &&
         Patch(riffAt_ + 4, &riffSize, 4) && Patch(moviAt_ - 4, &moviSize, 4);
}

// The chunks reach the disk before the header that counts them.
bool AviWriter::Sync() {
  if (::fdatasync(file_) != 0) return Fail(errno);
  if (!PatchHeaderAndIndex()) return false;
  if (::fdatasync(file_) != 0) return Fail(errno);
  return true;
}

bool AviWriter::Finish() {
  if (finished_) return error_ == AviError::kNone;
  finished_ = true;
  // Without room for idx1 the file still has its OpenDML index.
  if (firstRiff_) {
    const AviError before = error_;
    WriteLegacyIndex();
    error_ = before;
  }
  const AviError before = error_;
  error_ = AviError::kNone;
  const bool synced = DropEmptySound() && Sync();
  if (error_ == AviError::kNone) error_ = before;
  return synced && error_ == AviError::kNone;
}

// The stream's header list, its index chunks and its place in the count become JUNK, which
// every reader skips.
bool AviWriter::DropEmptySound() {
  if (streams_.size() < 2 || streams_[1].length > 0) return true;
  static const char kJunk[4] = {'J', 'U', 'N', 'K'};
  const std::uint32_t count = LittleEndian(1);
  if (!Patch(streams_[1].listAt, kJunk, 4) || !Patch(mainHeaderAt_ + kMainStreams, &count, 4)) return false;
  for (const SuperEntry& segment : streams_[1].segments) {
    if (!Patch(segment.indexOffset, kJunk, 4)) return false;
  }
  return true;
}

bool AviWriter::Append(const void* data, std::size_t size) {
  iovec part{const_cast<void*>(data), size};
  return AppendParts(&part, 1);
}

bool AviWriter::AppendParts(::iovec* parts, int count) {
  while (count > 0) {
    const ssize_t written = ::pwritev(file_, parts, count, static_cast<off_t>(end_));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
    end_ += static_cast<std::uint64_t>(written);
    std::size_t left = static_cast<std::size_t>(written);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return true;
}

bool AviWriter::Patch(std::uint64_t at, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(file_, bytes, size, static_cast<off_t>(at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
    bytes += written;
    at += static_cast<std::uint64_t>(written);
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Also frees the room of a chunk that was cut short, so that a full disk may still take idx1.
// Should the cut fail, the header still ends the file before what is left there.
void AviWriter::Truncate(std::uint64_t at) {
  static_cast<void>(::ftruncate(file_, static_cast<off_t>(at)));
  end_ = at;
}

bool AviWriter::Fail(int errorNumber) {
  if (error_ == AviError::kNone) {
    switch (errorNumber) {
      case ENOSPC:
      case EDQUOT:
        error_ = AviError::kDiskFull;
        break;
      case EFBIG:
        error_ = AviError::kFileTooLarge;
        break;
      default:
        error_ = AviError::kWriteFailed;
        break;
    }
  }
  return false;
}

}  // namespace capture
