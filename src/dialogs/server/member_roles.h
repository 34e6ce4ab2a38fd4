// What a moderator does to one member and what a member does with the open
// roles: give or take roles ("assign"), pick one's own open roles
// ("role_pick"), a timeout ("timeout") and the member's rights room by room
// ("effective"), and the coloured chips of a member's roles.
#pragma once

#include <cstdint>

#include "imgui.h"

#include "dialogs/server/server_management.h"

void draw_assign_dialog(AppState& app, const ManagementFrame& frame);
void draw_role_pick_dialog(AppState& app, const ManagementFrame& frame);
void draw_timeout_dialog(AppState& app, const ManagementFrame& frame);
void draw_effective_dialog(AppState& app, const ManagementFrame& frame);

// The member's roles in the current space as chips in a row that wraps;
// with `keep_row` a member without roles still takes one row's height.
void draw_role_chip_row(AppState& app, std::int64_t user, bool keep_row = false);
// The fill of a role chip: the palette colour with every channel times 0.18.
ImU32 role_chip_fill(ImU32 palette_color);
