#include "platform/app_data.h"

#include <shlobj.h>

#include "platform/win32_text.h"

std::filesystem::path local_app_data_base() {
  if (const wchar_t* v = _wgetenv(L"LOCALAPPDATA"); v && *v) return std::filesystem::path(v);
  PWSTR known = nullptr;
  std::filesystem::path base;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK && known)
    base = std::filesystem::path(known);
  CoTaskMemFree(known);
  return base;
}

std::filesystem::path cache_folder() {
  auto base = local_app_data_base();
  return base.empty() ? std::filesystem::path() : base / "Kestrune2" / "cache";
}

std::filesystem::path app_data_folder() {
  auto base = local_app_data_base();
  return base.empty() ? std::filesystem::path("Kestrune2") : base / "Kestrune2";
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = write_all_to(file, bytes);
  ok = CloseHandle(file) != 0 && ok;
  return ok;
}

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  auto temp = target;
  temp += ".tmp-" + std::to_string(GetCurrentProcessId());
  DeleteFileW(temp.c_str());
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = write_all_to(file, bytes) && FlushFileBuffers(file) != 0;
  ok = CloseHandle(file) != 0 && ok;
  if (ok) ok = replace_file(temp, target);
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

std::optional<std::uint64_t> readable_file_size(const std::filesystem::path& path) {
  OwnedHandle file(open_for_reading(path.native(), false));
  if (!file.valid() || !is_plain_disk_file(file.get())) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }
