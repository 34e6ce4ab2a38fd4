#include "platform/test_hooks.h"

#include "platform/win32_text.h"

#ifndef KESTRUNE_TEST_HOOKS
#define KESTRUNE_TEST_HOOKS 0
#endif

bool test_hooks_enabled() { return KESTRUNE_TEST_HOOKS != 0; }

std::string test_hook_value(const char* name) {
  if (!test_hooks_enabled() || name == nullptr) return {};
  const wchar_t* value = _wgetenv(utf8_to_wide(name).c_str());
  return value ? wide_to_utf8(value) : std::string();
}

void append_test_event(std::string_view line) {
  const std::string path = test_hook_value(TEST_EVENT_LOG_VARIABLE);
  if (path.empty()) return;
  std::string record(line);
  // One event per line: a line break inside would read as two events.
  for (char& c : record)
    if (c == '\n' || c == '\r') c = ' ';
  record += '\n';
  // FILE_APPEND_DATA alone: every write lands at the end, in one piece.
  OwnedHandle file(CreateFileW(utf8_to_wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) write_all_to(file.get(), record);
}
