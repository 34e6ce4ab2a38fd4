/*
 * Opens first and examines afterwards: type, size, owner and mode are read from the open
 * descriptor, so they describe the very object that is then read or closed to others, even if the
 * name is pointed elsewhere meanwhile. Descriptor closes it on every return path.
 */
#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Sole owner of a descriptor; copying is barred because two owners would close the same number
// twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Makes the folders of `folder` that are missing, each 0700. A name that
// exists is left for the check to judge.
bool make_missing_folders(const std::filesystem::path& folder) {
  // For "/a/b" this tries "/", "/a" and "/a/b" in turn, parents first; EEXIST just moves on to the
  // next.
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}
}  // namespace

LocalRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  LocalRead result;
  // O_NONBLOCK: opening a pipe or a device must not wait for a peer.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    result.status = errno == ENOENT                                       ? LocalReadStatus::missing
                    : errno == ELOOP || errno == ENXIO || errno == EISDIR ? LocalReadStatus::refused
                                                                          : LocalReadStatus::failed;
    return result;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return result;
  if (!S_ISREG(info.st_mode)) {
    result.status = LocalReadStatus::refused;
    return result;
  }
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    result.status = LocalReadStatus::too_large;
    return result;
  }
  // The file may grow between fstat and read: one byte past the limit is
  // asked for, so growth beyond it is noticed rather than cut silently.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    // With a limit of 10 and a size of 6 the buffer starts at 7 bytes. If the file grows and fills
    // it, it becomes min(11, 14) = 11; filling that too proves more than 10 bytes and gives
    // too_large. A file of exactly 10 leaves one byte unused and is accepted.
    if (got == bytes.size()) {
      if (bytes.size() > max_bytes) {
        result.status = LocalReadStatus::too_large;
        return result;
      }
      bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
    }
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return result;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  result.bytes = std::move(bytes);
  result.status = LocalReadStatus::read;
  return result;
}

FolderCheck prepare_private_folder(const std::filesystem::path& folder) {
  if (folder.empty() || !make_missing_folders(folder)) return FolderCheck::failed;
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOTDIR ? FolderCheck::exposed : FolderCheck::failed;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FolderCheck::failed;
  if (info.st_uid != ::geteuid()) return FolderCheck::foreign;
  // The write test must come before the mode is changed, or the evidence would be gone: 0775 is
  // refused as exposed, while 0755 passes and is narrowed to 0700.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderCheck::exposed;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd.get(), 0700) != 0) return FolderCheck::failed;
  return FolderCheck::ready;
}

bool is_regular_executable(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
