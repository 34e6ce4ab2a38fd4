/*
 * Goes through the wide Windows calls for the environment and the file name, while callers see
 * UTF-8 on both sides.
 */
#include "platform/test_hooks.h"

#include "platform/win32_text.h"

std::string test_hook_value(const char* name) {
  if (!test_hooks_enabled() || name == nullptr) return {};
  const wchar_t* value = _wgetenv(utf8_to_wide(name).c_str());
  return value ? wide_to_utf8(value) : std::string();
}

void append_test_event(std::string_view line) {
  const std::string path = test_hook_value(TEST_EVENT_LOG_VARIABLE);
  if (path.empty()) return;
  const std::string record = test_event_record(line);
  // FILE_APPEND_DATA alone: every write lands at the end, in one piece.
  OwnedHandle file(CreateFileW(utf8_to_wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // An event whose log cannot be opened is dropped without a word; the handle closes itself on
  // return.
  if (file.valid()) write_all_to(file.get(), record);
}
