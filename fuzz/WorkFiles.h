#pragma once
// For fuzz programs whose readers take a work file by name: each input is handled in a folder
// of the program's own, which goes away when the program ends normally. The fuzzer itself
// stays in the folder it was started from, where its corpus and crash files are.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

[[noreturn]] inline void FailOn(const char* what) {
  std::perror(what);
  std::abort();
}

// While it lives, the working directory is the program's work folder.
class InWorkFolder {
 public:
  InWorkFolder() {
    static const Folders folders;
    previous_ = folders.started;
    if (::chdir(folders.work.c_str()) != 0) FailOn("quorvane fuzz: cannot enter the work folder");
  }
  ~InWorkFolder() {
    if (::fchdir(previous_) != 0) FailOn("quorvane fuzz: cannot go back");
  }
  InWorkFolder(const InWorkFolder&) = delete;
  InWorkFolder& operator=(const InWorkFolder&) = delete;

 private:
  struct Folders {
    int started = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string work = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();

    Folders() {
      if (started < 0 || ::mkdtemp(work.data()) == nullptr) FailOn("quorvane fuzz: no work folder");
      static const std::string removed = work;
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removed, ignored);
      });
    }
  };

  int previous_;
};

inline void WriteWorkFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) FailOn(name);
}

inline std::vector<std::uint8_t> ReadWorkFile(const char* name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(name, error);
  if (error) FailOn(name);
  std::vector<std::uint8_t> bytes(size);
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) FailOn(name);
  std::fclose(file);
  return bytes;
}
