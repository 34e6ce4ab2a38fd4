/*
 * Uses flock, which belongs to the open descriptor: the lock lasts until close() or the end of the
 * process, even after a crash.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

bool InstanceLock::open(const std::filesystem::path& path) {
  // Opening again gives up a lock held through the earlier descriptor.
  close();
  handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return handle_ >= 0;
}

LockOutcome InstanceLock::try_lock() {
  if (handle_ < 0) return LockOutcome::failed;
  while (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockOutcome::held_elsewhere : LockOutcome::failed;
  }
  return LockOutcome::granted;
}

void InstanceLock::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}
