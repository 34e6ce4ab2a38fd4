// Who is in which voice room and which voice rooms the user may enter, as the
// call window, the channel list and the quick panel read them from the server
// state and the presence.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;

#include <chrono>

// Own microphone level (0..1000) above which the own user counts as speaking.
inline constexpr std::uint32_t OWN_SPEAKING_LEVEL = 30;
// The own user goes on speaking this long after the level was last seen
// above it, as long as the voice engine holds the others' speaking: the
// level dips between syllables, and a ring that went out at every dip would
// flicker (and redraw the window) several times a second.
inline constexpr std::chrono::milliseconds OWN_SPEAKING_HOLD{280};

// The presence entries whose "voice" equals `room` (integer rule), in presence
// order; room 0 collects everybody who is in no voice room. A missing or
// non-array `people` gives none. The pointers live as long as `people` is
// left unchanged.
std::vector<const nlohmann::json*> collect_voice_members(const nlohmann::json& people, std::int64_t room);

// A room of `space` with "voice" 1 whose "perms" is missing, not a usable
// integer, or grants connecting.
bool is_joinable_voice_room(const nlohmann::json& room, std::int64_t space);

// Whether `user` speaks: only in a call; the own user by the own microphone
// level (held for OWN_SPEAKING_HOLD after `note_own_voice` last saw it
// loud), the others by what the voice engine hears from them.
bool speaking_in_call(const AppState& app, std::int64_t user);
// Remembers that the own microphone is loud now, when it is and a call runs.
void note_own_voice(AppState& app);
