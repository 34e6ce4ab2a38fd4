// A private app-data folder for one test: LOCALAPPDATA points at a fresh
// temporary directory while the object lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

class TempAppData {
 public:
  TempAppData() {
    std::random_device rd;
    base_ = std::filesystem::temp_directory_path() / ("kestrune-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(base_);
    if (const char* old = std::getenv("LOCALAPPDATA")) old_ = old;
    setenv("LOCALAPPDATA", base_.c_str(), 1);
  }
  ~TempAppData() {
    if (old_.empty()) unsetenv("LOCALAPPDATA");
    else setenv("LOCALAPPDATA", old_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path folder() const { return base_ / "Kestrune2"; }

 private:
  std::filesystem::path base_;
  std::string old_;
};
