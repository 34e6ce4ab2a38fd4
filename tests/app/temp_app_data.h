// A private app-data folder for one test: LOCALAPPDATA points at a fresh
// temporary directory while the object lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_folder.h"

class TempAppData {
 public:
  TempAppData() {
    if (const char* old = std::getenv("LOCALAPPDATA")) old_ = old;
    setenv("LOCALAPPDATA", base().c_str(), 1);
  }
  ~TempAppData() {
    if (old_.empty()) unsetenv("LOCALAPPDATA");
    else setenv("LOCALAPPDATA", old_.c_str(), 1);
  }
  const std::filesystem::path& base() const { return base_.path(); }
  std::filesystem::path folder() const { return base() / "Kestrune2"; }

 private:
  TempFolder base_;
  std::string old_;
};
