#include "platform/process_signals.h"

#include <csignal>

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }
