#include "platform/test_hooks.h"

#ifndef KESTRUNE_TEST_HOOKS
#define KESTRUNE_TEST_HOOKS 0
#endif

bool test_hooks_enabled() { return KESTRUNE_TEST_HOOKS != 0; }

std::string test_event_record(std::string_view line) {
  std::string record(line);
  // One event per line: a line break inside would read as two events.
  for (char& c : record)
    if (c == '\n' || c == '\r') c = ' ';
  record += '\n';
  return record;
}
