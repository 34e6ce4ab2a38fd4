// The bodies of the dialogs "availability" (the user's own status, sent to
// the service and kept in the settings) and "notify" (one room's
// notification level, kept in the settings on this computer only).
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;

// The stored availability mode, 0..3; anything else reads as 0.
std::int64_t availability_mode_setting(const nlohmann::json& settings);

// Stores `level` for `room` of the signed-in user; a "notifications" value
// that is not an object (it holds no level) is replaced by one.
void store_room_notify_level(AppState& app, std::int64_t room, std::int64_t level);

// "availability" draws the status picker; any other kind the level picker
// of the room in the dialog data's "id".
void draw_availability_page(AppState& app, std::string_view kind, float width);
