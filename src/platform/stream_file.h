// Files the client streams through the network: a picked file read for an
// upload, a temporary file written by a download. Errors come back as the
// system's own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class StreamFile {
 public:
  StreamFile() = default;
  StreamFile(StreamFile&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
  StreamFile& operator=(StreamFile&& o) noexcept {
    if (this != &o) {
      close();
      handle_ = o.handle_;
      o.handle_ = -1;
    }
    return *this;
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  ~StreamFile() { close(); }

  // Opens the file at the UTF-8 `path` for reading without waiting on it (a
  // pipe put in its place cannot hold the reader).
  static StreamFile open_read(const std::string& path, std::string& error);
  // Creates `path` for writing only when nothing of that name exists (not
  // even a link); `exists` tells that case from other failures.
  static StreamFile create_new(const std::filesystem::path& path, bool& exists, std::string& error);

  bool is_open() const { return handle_ >= 0; }
  // The size of a regular file; none for anything else (a pipe, a device, a folder).
  std::optional<std::uint64_t> regular_size(std::string& error) const;
  // Up to `capacity` bytes; 0 at the end, -1 on failure.
  std::int64_t read(std::uint8_t* buffer, std::size_t capacity);
  bool write_all(const std::uint8_t* data, std::size_t size, std::string& error);
  // The data on disk, then closed.
  bool sync_and_close(std::string& error);
  void close();

 private:
  // A descriptor (Linux) or a handle (Windows); -1 when closed.
  std::intptr_t handle_ = -1;
};

// Moves `from` onto `to`, replacing what is there; false with the system's text.
bool move_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
// Deletes a file; nothing happens when it is gone already.
void delete_file(const std::filesystem::path& path);
