// Small drawings other windows use: the choice of watched screen
// shares, the pop-out viewer's header buttons, the quick panel's chat labels
// and voice-room entries, names for person ids and the games list look-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/app_state.h"

// At most this many streams are watched besides the main one.
inline constexpr std::size_t MAX_EXTRA_STREAMS = 3;

// Whether the check box of sharer `id` may change: the main stream's never,
// another's while it is chosen or while fewer than three extras are chosen.
bool stream_choice_enabled(const AppState& app, std::int64_t id);
// Ticks or clears sharer `id` among the extra streams.
void choose_extra_stream(AppState& app, std::int64_t id, bool chosen);
// The menu of sharers; a change calls the watch hook.
void draw_stream_choice_menu(AppState& app, const std::vector<std::int64_t>& sharers);

struct VideoPanelRequests {
  bool full_screen = false, back_to_chat = false, close = false;
};
// The three header buttons of the pop-out viewer (after the caller's switcher and slider).
void video_panel_header(AppState& app, VideoPanelRequests& requests);

// "@{name}" for a direct conversation (the other person's global name), else the space's name.
std::vector<std::pair<std::int64_t, std::string>> chat_labels(const AppState& app, const Json& spaces);
// Each id's name in the current space, or an empty text.
std::vector<std::string> names_of_ids(const AppState& app, const std::vector<std::int64_t>& ids);
// Whether an entry of the settings' "games" has exactly this "exe".
bool find_game_entry_by_exe(const Json& games, std::string_view exe);
// One selectable entry per room that `joinable` accepts; a click chooses it.
void draw_voice_room_entries(const Json& server_state, std::int64_t space, std::int64_t& chosen,
                             const std::function<bool(const Json& room, std::int64_t space)>& joinable);
