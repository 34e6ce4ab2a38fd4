// The message search dialog ("find") and the query field it shares with the
// quick switcher.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/app_state.h"

// Draws the query field bound to the dialog's first text; true when Enter was
// pressed in it this frame. The switcher's field keeps the keyboard focus.
bool draw_search_field(AppState& app, bool switcher);

// A selectable chip of the search and switcher rows; true when clicked.
bool selectable_chip(std::string_view label, bool selected);

void draw_search_scope(bool all, Json& data, bool& run);
void draw_search_filters(Json& data, std::string& query, bool& run);

// Asks for the page of results before `before` (0: the newest page).
void search_messages(AppState& app, std::int64_t before);

void draw_message_search(AppState& app, float width);
