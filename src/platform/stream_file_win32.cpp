/*
 * Carries out the same file operations on Win32 handles, stored as integers in handle_.
 * INVALID_HANDLE_VALUE is -1, the value that marks a closed file, and handle_ is set only once a
 * handle was really obtained. Error text comes from GetLastError, so it is fetched before another
 * system call can replace the code.
 */
#include "platform/stream_file.h"

#include <system_error>
#include <utility>

#include "platform/win32_text.h"

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::string last_error_text() { return std::system_category().message(static_cast<int>(GetLastError())); }
}  // namespace

StreamFile StreamFile::open_read(const std::string& path, std::string& error) {
  StreamFile file;
  HANDLE h = open_for_reading(utf8_to_wide(path), false);
  if (h == INVALID_HANDLE_VALUE) error = last_error_text();
  else file.handle_ = reinterpret_cast<std::intptr_t>(h);
  return file;
}

// While the file is open, others may read, rename or delete it but not open it for writing, since
// FILE_SHARE_WRITE is absent.
StreamFile StreamFile::create_new(const std::filesystem::path& path, bool& exists, std::string& error) {
  StreamFile file;
  // CREATE_NEW fails on any existing name, a link included.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  exists = h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
  if (h == INVALID_HANDLE_VALUE) error = last_error_text();
  else file.handle_ = reinterpret_cast<std::intptr_t>(h);
  return file;
}

std::optional<std::uint64_t> StreamFile::regular_size(std::string& error) const {
  // Returns without setting error: being something other than a disk file is no system failure.
  if (!is_plain_disk_file(as_handle(handle_))) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_handle(handle_), &size)) {
    error = last_error_text();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::int64_t StreamFile::read(std::uint8_t* buffer, std::size_t capacity) {
  DWORD got = 0;
  // ReadFile counts in a DWORD, so a request is capped at 1 GiB: asked for 5 GiB, one call returns
  // at most 1 GiB and the caller reads on.
  const DWORD want = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  if (!ReadFile(as_handle(handle_), buffer, want, &got, nullptr)) return -1;
  return got;
}

bool StreamFile::write_all(const std::uint8_t* data, std::size_t size, std::string& error) {
  if (write_all_to(as_handle(handle_), std::string_view(reinterpret_cast<const char*>(data), size))) return true;
  error = last_error_text();
  return false;
}

bool StreamFile::sync_and_close(std::string& error) {
  if (handle_ < 0) return true;
  // On failure the handle stays open for close() or the destructor to release.
  if (!FlushFileBuffers(as_handle(handle_))) {
    error = last_error_text();
    return false;
  }
  // The exchange marks the file closed before the result is known, so the destructor does not
  // close the handle a second time.
  if (!CloseHandle(as_handle(std::exchange(handle_, -1)))) {
    error = last_error_text();
    return false;
  }
  return true;
}

void StreamFile::close() {
  if (handle_ >= 0) CloseHandle(as_handle(handle_));
  handle_ = -1;
}

bool move_file_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  // WRITE_THROUGH returns only once the move has reached the disk. Copying is not allowed by these
  // flags, so a move to another volume fails.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = last_error_text();
  return false;
}

// The result is ignored, so a file that is already gone is no error, and other failures go
// unreported as well.
void delete_file(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }
