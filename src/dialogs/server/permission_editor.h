// The tri-state grid in which a role's or a room override's rights are set.
// It keeps its state in the open dialog's data ("grant_mask", "deny_mask",
// "tab") and writes both masks back every frame; it sends nothing itself.
#pragma once

#include <nlohmann/json.hpp>

#include "admin/permission_grid.h"

// `enable` holds the rights the editing user may change; the others are
// shown dim with their choices disabled.
void draw_permission_editor(nlohmann::json& data, Permissions enable, PermissionMode mode);
// The tab row; changes `tab` when a tab is clicked.
void draw_permission_tabs(PermissionMode mode, std::int64_t& tab);
