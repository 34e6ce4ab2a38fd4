// The network thread: an asynchronous runtime that runs the session until
// the request queue closes, and the entry the application starts it with.
#pragma once

#include "base/events.h"
#include "net/session.h"

constexpr std::size_t NETWORK_WORKER_THREADS = 2;

// Creates the request queue, starts the detached network thread on it and
// returns the sending end. The interface fills the configuration
// (state/network_config.h); the network layer only knows addresses.
CommandSender start_network(SessionConfig config, UiEventSink sink, VoiceFrameSink voice);

// The thread's body; returns when the session ends.
void run_network_thread(SessionConfig config, UiEventSink sink, CommandReceiver requests, VoiceFrameSink voice);
