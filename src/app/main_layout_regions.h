// The regions of the main layout that other screens fill: the space rail, the
// side bar, the open room, the member list, the friends lists, the call view
// and the own avatar. The layout places them; each draws inside the current
// child area (or the given rectangle, in screen coordinates).
#pragma once

#include <string>

#include "state/app_state.h"
#include "imgui.h"

void draw_rail_content(AppState& app, bool direct_conversation);
void draw_side_bar_content(AppState& app, bool direct_conversation);
void draw_open_room(AppState& app, bool direct_conversation);
void draw_member_column(AppState& app);
// The friends tabs, the empty state and the list, below the welcome card.
void draw_friends_content(AppState& app, float content_width);
void draw_call_window(AppState& app, ImVec2 min, ImVec2 max);
// What the call screens draw through the chat's painters.
struct CallPainters;
CallPainters call_painters();
void draw_own_avatar(AppState& app, ImVec2 centre, float size);
// The server settings of the current space (the dialog takes the space's record as its data).
void open_space_settings(AppState& app);
