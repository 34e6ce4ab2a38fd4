// The quick switcher dialog ("quick", Ctrl+K) and opening a room at a message.
#pragma once

#include <cstdint>

#include "state/app_state.h"

void draw_quick_switcher(AppState& app, float width);
void draw_switcher_filter(bool unread, Json& data);

// Opens the room (closing the open dialog) and, for a message id above 0,
// asks the service for the messages around it.
void open_room_at_message(AppState& app, std::int64_t room, std::int64_t message);

// Registers "find" and "quick" with the dialog layer.
