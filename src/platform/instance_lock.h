// The whole-file lock that decides which process is the running client.
#pragma once

#include <cstdint>
#include <filesystem>

enum class LockOutcome {
  granted,         // this process holds the lock
  held_elsewhere,  // another process holds it
  failed,          // the lock call failed for another reason
};

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(InstanceLock&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
  InstanceLock& operator=(InstanceLock&& o) noexcept {
    if (this != &o) {
      close();
      handle_ = o.handle_;
      o.handle_ = -1;
    }
    return *this;
  }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { close(); }

  // Opens (creating, never truncating) the lock file; false when it cannot be opened.
  bool open(const std::filesystem::path& path);
  // Tries the exclusive lock without waiting.
  LockOutcome try_lock();
  // Closing releases the lock; the file itself stays.
  void close();
  bool is_open() const { return handle_ >= 0; }

 private:
  // The descriptor (Linux) or handle (Windows) of the lock file; -1 when closed.
  std::intptr_t handle_ = -1;
};
