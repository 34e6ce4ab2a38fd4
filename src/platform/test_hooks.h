// Values that only test builds take from the environment: end-to-end tests
// point the client at a service of their own and follow what it focuses.
// A build without KESTRUNE_TEST_HOOKS reads nothing and writes nothing.
#pragma once

#include <string>
#include <string_view>

// Where a test build finds its service ("host:port"), instead of the built-in address.
inline constexpr const char* TEST_SERVICE_HOST_VARIABLE = "KESTRUNE_TEST_SERVICE_HOST";
// The CA file a test build trusts for that service, instead of the built-in one.
inline constexpr const char* TEST_SERVICE_CA_VARIABLE = "KESTRUNE_TEST_SERVICE_CA";
// A file a test build appends one line to for each state a test waits on.
inline constexpr const char* TEST_EVENT_LOG_VARIABLE = "KESTRUNE_TEST_EVENT_LOG";

// True in test builds.
bool test_hooks_enabled();

// The variable's value in a test build; empty in other builds or when unset.
std::string test_hook_value(const char* name);

// Appends `line` and a newline to the event log in a test build, in one write
// so lines from several threads never interleave; does nothing otherwise.
void append_test_event(std::string_view line);
// The event log's record of `line`: its line breaks as spaces, and a newline.
std::string test_event_record(std::string_view line);
