// Process-wide signal settings of the client.
#pragma once

// A peer that closes its end mid-write must end that connection, not the
// process: writes then fail with EPIPE instead of raising SIGPIPE.
void ignore_broken_pipe_signal();
