// The channel editor: a new room of the current space ("channel") or the
// settings of an existing one ("rename", which adds the link to the room's
// access rules and the room's deletion). The kind is also the request type.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

inline constexpr const char* DROP_ROOM_QUESTION = "Удалить канал вместе со всей перепиской?";
inline constexpr std::int64_t ROOM_SLOW_MAX = 3600;     // seconds between two messages of one member
inline constexpr std::int64_t ROOM_CAPACITY_MAX = 100;  // seats of a voice room

// A voice room: data "voice" is the boolean true (a new room) or the
// integer 1 (a room record). One rule for every switch that depends on it.
bool is_voice_room_data(const nlohmann::json& data);
// The request "channel" or "rename" from the editor's data and texts.
nlohmann::json channel_save_request(std::string_view kind, std::int64_t space, const std::string& name,
                                    const std::string& topic, const nlohmann::json& data);

void draw_channel_editor(AppState& app, std::string_view kind, const DialogFrame& frame);
