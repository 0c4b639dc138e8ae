#pragma once
// Writes a file in place of another without ever leaving it half written: the data goes to
// a new file beside the target, which replaces the target only when it is complete.

#include <string>

#include "platform/files/File.h"

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string targetName);
  // Without a successful Commit() the new file is removed and the target stays as it was.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Fails when the target exists but is read-only, or when no new file can be made beside it.
  [[nodiscard]] bool Open();
  // The new file, for writing; flush every archive over it before Commit().
  CFile& File() { return file_; }
  // Puts the written data on the disk and the new file in the target's place.
  [[nodiscard]] bool Commit();

 private:
  void Discard();

  std::string targetName_;
  std::string temporaryName_;
  CFile file_;
};
