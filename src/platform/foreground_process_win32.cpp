// The foreground program on Windows: GetForegroundWindow, its process, and
// QueryFullProcessImageNameW. No connection is needed.
#include "platform/foreground_process.h"

#include <windows.h>

#include "platform/win32_text.h"

// Nothing to hold here, but the type must be complete where the destructor of its unique_ptr is
// generated.
struct ForegroundProcessReader::Connection {};

std::optional<std::string> process_image_name(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return std::nullopt;
  OwnedHandle owned(process);
  // Room for the longest extended Windows path, 32767 characters, and its terminator.
  std::wstring path(32768, L'\0');
  // In: the buffer's capacity in characters. Out: the length written without the terminator, which
  // the resize below cuts the string to.
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  return executable_file_name(wide_to_utf8(path));
}

ForegroundProcessReader::ForegroundProcessReader() = default;
ForegroundProcessReader::~ForegroundProcessReader() = default;

bool ForegroundProcessReader::open() { return true; }

std::optional<std::string> ForegroundProcessReader::window_image(unsigned long window) {
  HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
  if (!handle || !IsWindow(handle)) return std::nullopt;
  DWORD pid = 0;
  GetWindowThreadProcessId(handle, &pid);
  // The id stays zero when the window vanished after the IsWindow test.
  if (pid == 0) return std::nullopt;
  return process_image_name(static_cast<pid_t>(pid));
}

std::optional<std::string> ForegroundProcessReader::foreground_image() {
  HWND window = GetForegroundWindow();
  if (!window) return std::nullopt;
  // Window handles have 32 significant bits, so they survive the trip through a 32-bit unsigned
  // long.
  return window_image(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
}
