/*
 * Carries out the streaming file operations on POSIX descriptors. A file is opened or created,
 * read or written in pieces, then synced and closed, and move_file_over can put it in its final
 * place. Failures are turned into text from errno straight after the call that set it.
 */
#include "platform/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

StreamFile StreamFile::open_read(const std::string& path, std::string& error) {
  StreamFile file;
  // O_NOCTTY keeps a terminal device at this path from becoming the process's controlling
  // terminal.
  file.handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file.handle_ < 0) error = std::strerror(errno);
  return file;
}

StreamFile StreamFile::create_new(const std::filesystem::path& path, bool& exists, std::string& error) {
  StreamFile file;
  file.handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  exists = file.handle_ < 0 && errno == EEXIST;
  if (file.handle_ < 0) error = std::strerror(errno);
  return file;
}

std::optional<std::uint64_t> StreamFile::regular_size(std::string& error) const {
  struct stat info {};
  if (::fstat(fd_of(handle_), &info) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  // error is left untouched here: not being a regular file is no system failure.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::int64_t StreamFile::read(std::uint8_t* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_of(handle_), buffer, capacity);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<std::int64_t>(got);
  }
}

bool StreamFile::write_all(const std::uint8_t* data, std::size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t n = ::write(fd_of(handle_), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO supplies the text.
      error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool StreamFile::sync_and_close(std::string& error) {
  if (handle_ < 0) return true;
  // On failure handle_ stays open; close() or the destructor still releases it.
  if (::fdatasync(fd_of(handle_)) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // handle_ is cleared before the result is looked at, so a failed close is not repeated on a
  // number that may already belong to another file.
  const int rc = ::close(fd_of(std::exchange(handle_, -1)));
  if (rc != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void StreamFile::close() {
  if (handle_ >= 0) ::close(fd_of(handle_));
  handle_ = -1;
}

bool move_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  // rename replaces the target in one step, but fails when the two paths lie on different file
  // systems.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

void delete_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }
