/*
 * Both calls pass through the test_hooks_enabled check; the event log is opened, written and
 * closed anew for each event.
 */
#include "platform/test_hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string test_hook_value(const char* name) {
  if (!test_hooks_enabled() || name == nullptr) return {};
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void append_test_event(std::string_view line) {
  const std::string path = test_hook_value(TEST_EVENT_LOG_VARIABLE);
  if (path.empty()) return;
  const std::string record = test_event_record(line);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written;
  // A signal may interrupt the write before a byte is out; EINTR means the same record can go
  // again.
  do written = ::write(fd, record.data(), record.size());
  while (written < 0 && errno == EINTR);
  ::close(fd);
}
