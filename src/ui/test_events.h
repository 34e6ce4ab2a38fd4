// States the end-to-end tests wait on instead of guessing with sleeps: a test
// build appends "<kind> <value>" lines to its event log (see
// platform/test_hooks.h); other builds write nothing.
#pragma once

#include <string_view>

// Logs "<kind> <value>" when the value of `kind` differs from the one last
// noted in the current toolkit window (the first call always logs).
void note_test_state(std::string_view kind, std::string_view value);

// Logs "<kind> <value>" now, e.g. "focus Логин" when a field takes the keyboard.
void note_test_event(std::string_view kind, std::string_view value);
