// Starting the helper programs the client runs (file dialog, link opener).
#pragma once

#include <sys/types.h>

#include <cstdint>

// Starts `program` (looked up on PATH when it has no slash) with `argv`,
// never through a shell. Its standard input is /dev/null, its standard output
// `stdout_fd` when that is not negative, and it inherits no other descriptor
// of ours: the connections and files of the client stay ours. Returns 0 and
// sets `pid`, or the error number.
int spawn_helper(pid_t& pid, const char* program, char* const argv[], int stdout_fd = -1);

// Marks a descriptor (a socket handle on Windows) to be closed in, or not
// inherited by, any program this process starts.
void set_close_on_exec(std::intptr_t fd);
