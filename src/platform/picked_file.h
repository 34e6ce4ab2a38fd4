// Reading a file the user picked in a file dialog: whatever sits at that path
// now may be a pipe, a device or a file that keeps growing, so the read never
// waits on it and never takes more than the caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PickedFileRead {
  enum class Status { read, too_large, failed } status = Status::failed;
  std::vector<std::uint8_t> bytes;
  std::string error;  // the system's text when failed
};

// Reads a regular file of at most `max_bytes`; a larger one (also one that
// grows past the limit while it is read) gives too_large with nothing read.
PickedFileRead read_picked_file(const std::string& path, std::size_t max_bytes);
