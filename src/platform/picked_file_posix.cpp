#include "platform/picked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

PickedFileRead read_picked_file(const std::string& path, std::size_t max_bytes) {
  PickedFileRead result;
  auto fail = [&](int error) {
    result.status = PickedFileRead::Status::failed;
    result.error = std::strerror(error);
    result.bytes.clear();
    return result;
  };
  // O_NONBLOCK: opening a pipe must not wait for a writer.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return fail(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail(errno);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR);
  if (!S_ISREG(info.st_mode)) return fail(EINVAL);
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    result.status = PickedFileRead::Status::too_large;
    return result;
  }
  // One byte beyond the limit tells a file that grew since fstat.
  result.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < result.bytes.size()) {
    ssize_t n = ::read(file.fd, result.bytes.data() + got, result.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) {
    result.bytes.clear();
    result.status = PickedFileRead::Status::too_large;
    return result;
  }
  result.bytes.resize(got);
  result.status = PickedFileRead::Status::read;
  return result;
}
