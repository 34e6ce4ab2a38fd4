// Opening links on Windows: the shell's handler for http and https, or a
// program of the caller's choice started directly (never through cmd.exe).
#include "platform/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32_text.h"

namespace {
// One argument quoted the way CommandLineToArgvW and the C runtime read it
// back: backslashes before a quote are doubled, the quote escaped.
std::wstring quoted_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}
}  // namespace

bool open_url_with(const char* program, std::string_view url) {
  if (!is_openable_url(url) || program == nullptr) return false;
  const std::wstring exe = utf8_to_wide(program);
  std::wstring command = quoted_argument(exe) + L" " + quoted_argument(utf8_to_wide(url));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handles inherited: the program holds none of the client's connections.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool open_url(std::string_view url) {
  if (!is_openable_url(url)) return false;
  const std::wstring address = utf8_to_wide(url);
  // Values above 32 mean success.
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}
