#pragma once
// A fresh empty folder that is the working directory for the life of the object; the old
// working directory comes back and the folder is removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory() : previous_(std::filesystem::current_path()) { Enter(); }
  ~TemporaryWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  // A fatal failure here skips the test, which must never run in the real working directory.
  void Enter() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr) << "no temporary folder";
    path_ = made;
    std::error_code error;
    std::filesystem::current_path(path_, error);
    ASSERT_FALSE(error) << "cannot enter " << path_;
  }

  std::filesystem::path previous_;
  std::filesystem::path path_;
};
