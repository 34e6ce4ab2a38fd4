#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

InstanceLock& InstanceLock::operator=(InstanceLock&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool InstanceLock::open(const std::filesystem::path& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

LockOutcome InstanceLock::try_lock() {
  if (fd_ < 0) return LockOutcome::failed;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockOutcome::held_elsewhere : LockOutcome::failed;
  }
  return LockOutcome::granted;
}

void InstanceLock::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
