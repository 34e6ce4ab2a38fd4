// Small drawings of the stream views: the choice of watched screen shares
// and the pop-out viewer's header buttons.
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
