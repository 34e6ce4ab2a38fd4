// A room's overrides of the space-wide rights: the list of subjects that may
// get one ("rules": everybody, the roles below the user's rank, and each
// member, the latter two only for the owner) and the editor of one subject's
// override ("rule"). The service resolves overrides into each room's
// "perms"; the client only sends the masks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dialogs/server/server_management.h"

inline constexpr std::size_t OVERRIDE_LABEL_CHARS = 40;

struct OverrideSubject {
  std::int64_t subject = 0;  // 0 everybody, a role id, or a member's negated user id
  std::string label;
};

// The subjects offered to a user of rank `position`: (0, "Все участники")
// and every other member of `space` (but `own_uid`, and never an id of 0 or
// below) only for the owner; the roles of `roles` below the rank for anybody.
// `people` gives each member's look ("name", "login") by user id.
std::vector<OverrideSubject> override_subjects(std::int64_t position, const nlohmann::json& roles,
                                               const nlohmann::json& members, std::int64_t space, std::int64_t own_uid,
                                               const std::function<nlohmann::json(std::int64_t)>& person);
// The override of `subject` in `room` among the state's "rules", or null.
const nlohmann::json* find_override(const nlohmann::json& rules, std::int64_t room, std::int64_t subject);

void draw_rules_dialog(AppState& app, const ManagementFrame& frame);
void draw_rule_dialog(AppState& app, const ManagementFrame& frame);
