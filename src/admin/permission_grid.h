// The permission editor's grid without the drawing: which rights a tab
// shows in role or room mode, the three-state value of each, whether the
// editing user may change it, what a click does to the two masks and the
// counts of the summary line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "admin/permissions.h"

// Role mode edits all 24 rights on four tabs; room mode the channel subset
// on the first two tabs.
enum class PermissionMode { role, room };

inline constexpr std::array<std::string_view, 4> PERMISSION_TAB_LABELS{"Сообщения", "Голос", "Модерация", "Сервер"};
int permission_tab_count(PermissionMode mode);

// A right's three states: granted (+1), inherited (0), denied (-1). A bit in
// both masks counts as granted.
int permission_value(Permissions grant, Permissions deny, Permissions bit);
// A click on a choice: the bit leaves both masks, then joins grant (+1) or
// deny (-1); inherit (0) leaves it out of both.
void apply_permission_choice(Permissions& grant, Permissions& deny, Permissions bit, int value);

struct PermissionGridRow {
  Permissions bit = 0;
  const char* label = "";
  int value = 0;         // +1, 0, -1
  bool enabled = false;  // the editing user holds the right
};
// The rows of `tab`, in the order of PERMISSION_TABLE. A tab the mode does
// not offer shows no rows.
std::vector<PermissionGridRow> permission_grid(Permissions grant, Permissions deny, Permissions enable,
                                               PermissionMode mode, int tab);

struct PermissionSummary {
  int granted = 0, denied = 0, inherited = 0;
};
// Counted over the whole masks, not over the shown tab; `inherited` is the
// mode's row count less the rights set either way, never below 0.
PermissionSummary summarize_permissions(Permissions grant, Permissions deny, PermissionMode mode);
