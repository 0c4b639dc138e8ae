/*
 * Moves bytes between the caller and a file through one fixed buffer, which serves reading or
 * writing according to the mode. Integers and string prefixes are built on ReadBytes and
 * WriteBytes, which check for an earlier failure, a missing file and the wrong mode. When reading,
 * position_ runs up to filled_ and the buffer is then refilled; when writing, position_ counts the
 * pending bytes and filled_ is not used. A writer has to be flushed or closed while its file is
 * still open.
 */
#include "platform/files/Archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files/WideText.h"

namespace {

// String length prefixes: one byte below 0xFF; else 0xFF and 16 bits below 0xFFFE; else
// 0xFF, 0xFFFF and 32 bits. 0xFF 0xFFFE in place of a prefix announces 16-bit characters,
// counted by the prefix that follows it.
constexpr std::uint64_t kByteLengthEscape = 0xFF;
// The marker takes the place of a 16-bit length, so such a length ends at 0xFFFD.
constexpr std::uint64_t kWideMarker = 0xFFFE;
constexpr std::uint64_t kWordLengthEscape = 0xFFFF;
constexpr std::uint64_t kLargestLength = 0xFFFFFFFE;

// One read or write of the file handles at most this much, well inside UINT.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode) : file_(file), mode_(mode) {
  if (file_ == nullptr || !file_->IsOpen()) failed_ = true;
}

CArchive::~CArchive() {
  // After Close() file_ is null, so nothing is flushed here a second time.
  if (file_ != nullptr && IsStoring()) (void)Flush();
}

bool CArchive::Fail() {
  failed_ = true;
  return false;
}

std::uint64_t CArchive::BytesRemaining() const {
  if (failed_ || file_ == nullptr || !IsLoading()) return 0;
  const std::uint64_t length = file_->GetLength();
  const std::uint64_t position = file_->GetPosition();
  // The file's position is already past the whole buffer, so the unread part is added. In a file
  // of 10000 bytes, after a first read of 4: 4092 buffered + 5904 in the file = 9996.
  return (filled_ - position_) + (length > position ? length - position : 0);
}

// Drains the buffer first and touches the file only when it is empty, which keeps the bytes in
// order. With 100 bytes buffered, a request for 5000 copies those 100 and reads the other 4900
// directly.
bool CArchive::ReadBytes(void* buffer, std::size_t count) {
  if (failed_ || file_ == nullptr || !IsLoading()) return Fail();
  auto* target = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    if (position_ == filled_) {
      if (count >= kBufferSize) {
        // Large blocks go straight to the target instead of through the buffer.
        const auto chunk = static_cast<UINT>(std::min(count, kLargestTransfer));
        if (file_->Read(target, chunk) != chunk) return Fail();
        target += chunk;
        count -= chunk;
        continue;
      }
      position_ = 0;
      filled_ = file_->Read(buffer_, kBufferSize);
      // A short refill is normal near the end of the file; only an empty one, with bytes still
      // wanted, is a failure.
      if (filled_ == 0) return Fail();
    }
    const std::size_t take = std::min(count, filled_ - position_);
    std::memcpy(target, buffer_ + position_, take);
    position_ += take;
    target += take;
    count -= take;
  }
  return true;
}

// Assembles the value from its highest byte down: the bytes 34 12 give 0x12, then 0x1234. The size
// may be at most 8, the room in the local array.
bool CArchive::ReadUnsigned(std::uint64_t& value, std::size_t size) {
  unsigned char bytes[8];
  if (!ReadBytes(bytes, size)) return false;
  value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return true;
}

bool CArchive::ReadInt32(std::int32_t& value) {
  std::uint64_t raw;
  if (!ReadUnsigned(raw, 4)) return false;
  // Going through the unsigned type of the same width keeps the sign: FF FF FF FF becomes -1.
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  return true;
}

bool CArchive::ReadInt16(std::int16_t& value) {
  std::uint64_t raw;
  if (!ReadUnsigned(raw, 2)) return false;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
  return true;
}

// Tries the prefix forms from short to long. The bytes FF FE FF 05 set wide on the first round and
// give length 5 on the second, which means 10 bytes of text.
bool CArchive::ReadStringLength(std::uint64_t& length, bool& wide) {
  wide = false;
  for (;;) {
    std::uint64_t value;
    if (!ReadUnsigned(value, 1)) return false;
    if (value < kByteLengthEscape) {
      length = value;
      return true;
    }
    if (!ReadUnsigned(value, 2)) return false;
    if (value == kWideMarker) {
      if (wide) return Fail();  // the wide string's own prefix cannot be another marker
      wide = true;
      continue;
    }
    if (value < kWideMarker) {
      length = value;
      return true;
    }
    if (!ReadUnsigned(value, 4)) return false;
    length = value;
    return true;
  }
}

bool CArchive::SkipBytes(std::uint64_t count) {
  if (failed_ || file_ == nullptr || !IsLoading()) return Fail();
  // Buffered bytes are dropped first, as the file already stands behind them. With 4000 buffered,
  // skipping 10000 moves the file by 6000.
  const std::size_t buffered = std::min<std::uint64_t>(count, filled_ - position_);
  position_ += buffered;
  count -= buffered;
  return count == 0 || file_->Skip(count) || Fail();
}

bool CArchive::ReadString(std::string& text) { return ReadString(text, SIZE_MAX); }

// Reads the kept part and skips the rest, so that the archive stands at the next item however
// small `keep` is. The text is assigned only after both steps have succeeded.
bool CArchive::ReadString(std::string& text, std::size_t keep) {
  std::uint64_t length;
  bool wide;
  if (!ReadStringLength(length, wide)) return false;
  // Lengths count characters, so each size in bytes below is multiplied by this. A length has at
  // most 32 bits, so the product cannot overflow.
  const std::uint64_t unitSize = wide ? 2 : 1;
  // Checked before allocating: a damaged prefix may announce gigabytes.
  if (length * unitSize > BytesRemaining()) return Fail();
  std::uint64_t kept = std::min<std::uint64_t>(length, keep);
  std::vector<unsigned char> units(static_cast<std::size_t>(kept * unitSize));
  if (!ReadBytes(units.data(), units.size())) return false;
  // A cut between the two halves of a surrogate pair would make another character.
  if (wide && kept > 0 && kept < length && (units[units.size() - 1] & 0xFC) == 0xD8) {
    // The last byte is the high half of a little-endian unit, and D8 to DB there marks the first
    // half of a pair. With keep 1, the units D83D DE00 end in D8 after one unit, so the second is
    // read too.
    units.resize(units.size() + 2);
    if (!ReadBytes(&units[units.size() - 2], 2)) return false;
    ++kept;
  }
  if (!SkipBytes((length - kept) * unitSize)) return false;
  if (wide) text = Utf8FromUtf16(units.data(), static_cast<std::size_t>(kept));
  else text.assign(units.begin(), units.end());
  return true;
}

// On a reader this returns false without marking the archive as failed.
bool CArchive::Flush() {
  if (failed_ || file_ == nullptr || !IsStoring()) return false;
  // A failed write is final because part of the buffer may have reached the file, and writing it
  // again would duplicate that part.
  if (position_ > 0 && !file_->Write(buffer_, static_cast<UINT>(position_))) return Fail();
  position_ = 0;
  return true;
}

// A full buffer is written out only when another byte arrives. True therefore means accepted, and
// a write error may first show in a later call, in Flush() or in Close().
bool CArchive::WriteBytes(const void* buffer, std::size_t count) {
  if (failed_ || file_ == nullptr || !IsStoring()) return Fail();
  const auto* source = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    if (position_ == kBufferSize && !Flush()) return false;
    const std::size_t take = std::min(count, kBufferSize - position_);
    std::memcpy(buffer_ + position_, source, take);
    position_ += take;
    source += take;
    count -= take;
  }
  return true;
}

bool CArchive::WriteUnsigned(std::uint64_t value, std::size_t size) {
  unsigned char bytes[8];
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return WriteBytes(bytes, size);
}

bool CArchive::WriteInt32(std::int32_t value) {
  return WriteUnsigned(static_cast<std::uint32_t>(value), 4);
}

bool CArchive::WriteInt16(std::int16_t value) {
  return WriteUnsigned(static_cast<std::uint16_t>(value), 2);
}

// Picks the shortest prefix that holds the length and always stores bytes, never the 16-bit form.
// Length 254 gives FE, 255 gives FF FF 00, and 65534 gives FF FF FF FE FF 00 00, since FFFE in 16
// bits would be read as the marker.
bool CArchive::WriteString(std::string_view text) {
  const std::uint64_t length = text.size();
  bool written;
  if (length < kByteLengthEscape) {
    written = WriteUnsigned(length, 1);
  } else if (length < kWideMarker) {
    written = WriteUnsigned(kByteLengthEscape, 1) && WriteUnsigned(length, 2);
  } else if (length <= kLargestLength) {
    written = WriteUnsigned(kByteLengthEscape, 1) && WriteUnsigned(kWordLengthEscape, 2) &&
              WriteUnsigned(length, 4);
  } else {
    return Fail();
  }
  return written && WriteBytes(text.data(), text.size());
}

bool CArchive::Close() {
  // A reader has nothing to flush, so its result is whether every call so far succeeded.
  const bool succeeded = IsStoring() ? Flush() : !failed_;
  file_ = nullptr;
  return succeeded;
}
