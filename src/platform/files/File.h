#pragma once
// A binary file opened by name, read and written in sequence, or read at an offset. Failures
// are results, never exceptions.

#include <cstdint>

#include "platform/WindowsTypes.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeCreate = 0x1000,  // create the file, or truncate it when it exists
  };

  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Only regular files are opened: a FIFO or device named like a work file would block or
  // never end.
  [[nodiscard]] bool Open(const char* name, UINT flags);
  // Takes over an already open descriptor, which the file then closes.
  void Attach(int descriptor);
  void Close();
  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }

  // Returns the number of bytes read; fewer than asked only at the end of the file or on an error.
  [[nodiscard]] UINT Read(void* buffer, UINT count);
  // Reads from `offset` on without moving the position; the number of bytes read, fewer than
  // asked only at the end of the file or on an error.
  [[nodiscard]] UINT ReadAt(std::uint64_t offset, void* buffer, UINT count);
  // True only when every byte was written.
  [[nodiscard]] bool Write(const void* buffer, UINT count);
  // Moves the position on by `count` bytes without reading them; false when the file ends first.
  [[nodiscard]] bool Skip(std::uint64_t count);
  // Forces the written data to the disk.
  [[nodiscard]] bool Sync();

  // 0 when the file is not open.
  [[nodiscard]] std::uint64_t GetLength() const;
  [[nodiscard]] std::uint64_t GetPosition() const;

 private:
  int descriptor_ = -1;
};
