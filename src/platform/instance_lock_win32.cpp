/*
 * Keeps one file handle open for as long as the lock is wanted; closing it, or the end of the
 * process, lets the lock go.
 */
#include "platform/instance_lock.h"

#include <windows.h>

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

bool InstanceLock::open(const std::filesystem::path& path) {
  close();
  // OPEN_ALWAYS never truncates; others may open the file too (the lock, not
  // the sharing mode, decides who runs).
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is -1, the value that close() has already left in handle_.
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

LockOutcome InstanceLock::try_lock() {
  if (handle_ < 0) return LockOutcome::failed;
  // The zeroed OVERLAPPED starts the range at offset 0, and the two MAXDWORD halves give the
  // greatest length. Windows allows locking past the end, so an empty file works too.
  OVERLAPPED at{};
  if (LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
    return LockOutcome::granted;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockOutcome::held_elsewhere : LockOutcome::failed;
}

void InstanceLock::close() {
  if (handle_ >= 0) CloseHandle(as_handle(handle_));
  handle_ = -1;
}
