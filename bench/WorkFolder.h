#pragma once
// A benchmark works in a temporary folder of its own, as the program works in its folder, and
// leaves nothing behind, whichever way it ends.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class WorkFolder {
 public:
  explicit WorkFolder(const char* name) {
    std::string folder = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("no temporary folder");
      return;
    }
    folder_ = folder;
    started_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~WorkFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(started_, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool Entered() const { return !folder_.empty(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path started_;
};

}  // namespace bench
