#pragma once
// A buffered reader or writer of little-endian integers, bytes and length-prefixed strings
// over an open CFile. The first failure is final: every later call fails too, so a caller
// may read a whole record and look at one result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/File.h"

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1 };
  static constexpr std::size_t kBufferSize = 4096;

  // The file must stay open while the archive is in use; the archive never closes it.
  CArchive(CFile* file, UINT mode);
  // A writer flushes what is left; call Close() first to learn whether that worked.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  [[nodiscard]] bool IsLoading() const { return mode_ == load; }
  [[nodiscard]] bool IsStoring() const { return mode_ == store; }
  [[nodiscard]] bool Failed() const { return failed_; }

  // The integer and string reads leave their target unchanged when they fail; ReadBytes may
  // have filled part of its buffer.
  [[nodiscard]] bool ReadInt32(std::int32_t& value);
  [[nodiscard]] bool ReadInt16(std::int16_t& value);
  [[nodiscard]] bool ReadBytes(void* buffer, std::size_t count);
  [[nodiscard]] bool ReadString(std::string& text);
  // The same, keeping at most `keep` characters (one 16-bit unit more where a surrogate pair
  // would be cut): the rest is skipped, never held in memory.
  [[nodiscard]] bool ReadString(std::string& text, std::size_t keep);
  [[nodiscard]] bool SkipBytes(std::uint64_t count);

  [[nodiscard]] bool WriteInt32(std::int32_t value);
  [[nodiscard]] bool WriteInt16(std::int16_t value);
  [[nodiscard]] bool WriteBytes(const void* buffer, std::size_t count);
  [[nodiscard]] bool WriteString(std::string_view text);

  // Bytes a reader can still deliver: the rest of the buffer and of the file.
  [[nodiscard]] std::uint64_t BytesRemaining() const;

  // Writes the buffer to the file; true when everything stored so far reached it.
  [[nodiscard]] bool Flush();
  // Flushes a writer and detaches the archive from its file.
  [[nodiscard]] bool Close();

 private:
  [[nodiscard]] bool Fail();
  [[nodiscard]] bool ReadUnsigned(std::uint64_t& value, std::size_t size);
  [[nodiscard]] bool WriteUnsigned(std::uint64_t value, std::size_t size);
  [[nodiscard]] bool ReadStringLength(std::uint64_t& length, bool& wide);

  CFile* file_;
  UINT mode_;
  bool failed_ = false;
  unsigned char buffer_[kBufferSize];
  std::size_t position_ = 0;  // next byte to read from, or to write to, the buffer
  std::size_t filled_ = 0;    // bytes of the buffer holding data read from the file
};
