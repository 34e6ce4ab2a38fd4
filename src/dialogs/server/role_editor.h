// The space's role list ("roles"), the role editor ("role_edit") and the
// role rows that the member-role dialog shares in assign mode.
#pragma once

#include <cstdint>

#include "dialogs/server/server_management.h"

void draw_roles_dialog(AppState& app, const ManagementFrame& frame);
void draw_role_edit_dialog(AppState& app, const ManagementFrame& frame);
// The caption and one row per role of the space. With a member (above 0)
// the rows give or take that member's roles for the data's "seconds".
void draw_role_list(AppState& app, const ManagementFrame& frame, std::int64_t member);
