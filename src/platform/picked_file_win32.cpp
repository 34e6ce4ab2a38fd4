#include "platform/picked_file.h"

#include <system_error>

#include "platform/win32_text.h"

PickedFileRead read_picked_file(const std::string& path, std::size_t max_bytes) {
  PickedFileRead result;
  auto fail = [&](DWORD error) {
    result.status = PickedFileRead::Status::failed;
    result.error = std::system_category().message(static_cast<int>(error));
    result.bytes.clear();
    return result;
  };
  OwnedHandle file(open_for_reading(utf8_to_wide(path), false));
  if (!file.valid()) return fail(GetLastError());
  if (!is_plain_disk_file(file.get())) return fail(ERROR_INVALID_PARAMETER);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return fail(GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    result.status = PickedFileRead::Status::too_large;
    return result;
  }
  // One byte beyond the limit tells a file that grew since the size was read.
  result.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < result.bytes.size()) {
    const std::size_t want = std::min<std::size_t>(result.bytes.size() - got, 1u << 30);
    DWORD n = 0;
    if (!ReadFile(file.get(), result.bytes.data() + got, static_cast<DWORD>(want), &n, nullptr))
      return fail(GetLastError());
    if (n == 0) break;
    got += n;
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
