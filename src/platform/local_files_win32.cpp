#include "platform/local_files.h"

#include <aclapi.h>

#include <cwctype>
#include <memory>
#include <system_error>

#include "platform/win32_text.h"

namespace {
// The user this process runs as, or none.
std::unique_ptr<std::uint8_t[]> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  OwnedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) return nullptr;
  return buffer;
}

// True when the folder's owner is this process's user or the administrators
// (folders made by an elevated process); false for anyone else.
bool owned_by_us(HANDLE folder) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  bool ours = false;
  if (auto user = current_user_sid()) ours = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid);
  if (!ours) ours = IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  LocalFree(descriptor);
  return ours;
}
}  // namespace

LocalRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  LocalRead result;
  // A link in the last component is opened itself and refused, never followed.
  OwnedHandle file(open_for_reading(path.native(), true));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    result.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LocalReadStatus::missing
                    : attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? LocalReadStatus::refused
                        : LocalReadStatus::failed;
    return result;
  }
  if (!is_plain_disk_file(file.get())) {
    result.status = LocalReadStatus::refused;
    return result;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return result;
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    result.status = LocalReadStatus::too_large;
    return result;
  }
  // One byte past the limit is asked for, so growth beyond it is noticed.
  std::string bytes(max_bytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t want = std::min<std::size_t>(bytes.size() - got, 1u << 30);
    DWORD n = 0;
    if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(want), &n, nullptr)) return result;
    if (n == 0) break;
    got += n;
  }
  if (got > max_bytes) {
    result.status = LocalReadStatus::too_large;
    return result;
  }
  bytes.resize(got);
  result.bytes = std::move(bytes);
  result.status = LocalReadStatus::read;
  return result;
}

// A new folder under %LOCALAPPDATA% takes the profile's access list, which
// admits only the user, the system and the administrators.
FolderCheck prepare_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return FolderCheck::failed;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FolderCheck::failed;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return FolderCheck::exposed;
  OwnedHandle handle(CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  if (!handle.valid()) return FolderCheck::failed;
  return owned_by_us(handle.get()) ? FolderCheck::ready : FolderCheck::foreign;
}

// Windows runs a file as a program by its extension: an ordinary file
// ending in ".exe" (in any case).
bool is_regular_executable(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::status(path, error))) return false;
  std::wstring extension = path.extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".exe";
}
