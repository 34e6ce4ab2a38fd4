#include "platform/app_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

std::filesystem::path local_app_data_base() {
  if (auto v = env("LOCALAPPDATA"); !v.empty()) return v;
  if (auto v = env("XDG_DATA_HOME"); !v.empty()) return v;
  if (auto home = env("HOME"); !home.empty()) return std::filesystem::path(home) / ".local" / "share";
  return {};
}

std::filesystem::path cache_folder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache) return std::filesystem::path(cache) / "kestrune";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".cache" / "kestrune";
  return {};
}

std::filesystem::path app_data_folder() {
  auto base = local_app_data_base();
  return base.empty() ? std::filesystem::path("Kestrune2") : base / "Kestrune2";
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  auto temp = target;
  temp += ".tmp-" + std::to_string(::getpid());
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = replace_file(temp, target);
  if (!ok) std::filesystem::remove(temp, ignored);
  return ok;
}

std::optional<std::uint64_t> readable_file_size(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a pipe someone dropped must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

int current_process_id() { return static_cast<int>(::getpid()); }
