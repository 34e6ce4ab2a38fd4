// A throw-away app-data folder for a measurement run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

// Makes a folder named after the process id and points LOCALAPPDATA at it, so construct it before
// anything reads that variable; destruction deletes the folder.
struct BenchAppData {
  BenchAppData() {
    base = std::filesystem::temp_directory_path() / ("kestrune-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    setenv("LOCALAPPDATA", base.c_str(), 1);
  }
  ~BenchAppData() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  std::filesystem::path base;
};
