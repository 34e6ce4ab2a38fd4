// Applies one JSON event from the interface queue (a server message or one of
// the client's own events) to the application record.
#pragma once

#include "state/app_state.h"

// Consumes a message of the service. Unknown, malformed or out-of-place
// events change nothing, and so do the types only the client itself posts
// ("reset", "upload_note", "hotkey", ...); no exception leaves this function.
void handle_server_event(AppState& app, Json event);
// The same for one of the client's own events; types only the service sends
// change nothing.
void handle_local_event(AppState& app, Json event);

// How many events a handler gave up on with an exception since the record was
// built. Every handler reads values tolerantly, so this stays 0; tests hold it
// to that.
std::size_t dispatcher_faults(const AppState& app);

// A "history" or "thread" page of this many items means older ones exist.
inline constexpr std::size_t HISTORY_PAGE_SIZE = 60;
// A call to a person joins their conversation's voice room when the
// conversation opens within this many whole seconds.
inline constexpr std::int64_t PENDING_CALL_SECONDS = 7;
