// Windows has no SIGPIPE: a write to a closed socket fails with an error.
#include "platform/process_signals.h"

void ignore_broken_pipe_signal() {}
