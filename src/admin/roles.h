// Roles of a space as the role list and the role editor see them: which
// priority a new role gets, which roles the user may change or hand out,
// how many members hold a role, the editor's data and the durations offered
// when a role is given. Pure reads of the server state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "admin/member_rights.h"
#include "admin/permissions.h"

// The user's rank in a space: the owner's, a moderator's, and the range a
// role's priority may take.
inline constexpr std::int64_t ROLE_PRIORITY_MIN = 1;
inline constexpr std::int64_t ROLE_PRIORITY_MAX = 999;
// A new role starts with this palette entry.
inline constexpr std::int64_t NEW_ROLE_COLOR = 3;

// The user's "position" in the current space (0 when missing).
std::int64_t own_position(const PermissionView& app);

// The role records of the state's "roles" that `user` holds in `space`, in
// the order of "roles".
nlohmann::json member_roles(const nlohmann::json& server_state, std::int64_t space, std::int64_t user);
// A copy of the user's membership record in `space`, or null.
nlohmann::json find_member(const nlohmann::json& server_state, std::int64_t space, std::int64_t user);

// The elements of "roles" whose "gid" is `space`, in the state's order.
nlohmann::json space_roles(const nlohmann::json& server_state, std::int64_t space);

// The smallest priority 1, 2, ... below min(position, 1000) that no role of
// `roles` holds; none when every candidate is taken or the position is below 2.
std::optional<std::int64_t> free_role_priority(const nlohmann::json& roles, std::int64_t position);

// The highest priority the user may give a role: position - 1, kept within 1..999.
std::int64_t role_priority_limit(std::int64_t position);
// A priority as it may be saved: within 1..role_priority_limit(position).
std::int64_t clamp_role_priority(std::int64_t priority, std::int64_t position);

// A role the user may edit or hand out: below the user's rank, and every
// right it grants or denies is held by the user.
bool role_manageable(const nlohmann::json& role, std::int64_t position, Permissions rights);

// Whether `role` (at index `index` of "roles") ranks above `other` (at
// `other_index`): the higher "priority", and on equal priorities the one
// earlier in "roles". A member's top role by this rule both groups her in
// the member list (among hoisted roles) and colours her name.
bool role_ranks_above(const nlohmann::json& role, std::size_t index, const nlohmann::json& other,
                      std::size_t other_index);
// The top role of a member's roles (as member_roles gives them, in "roles"
// order); null when there are none.
const nlohmann::json* top_role(const nlohmann::json& member_roles);

// The number of badges of `role_id` over all spaces.
std::size_t role_member_count(const nlohmann::json& badges, std::int64_t role_id);

// When the member's badge for the role ends (Unix seconds); 0 for a
// permanent one or when the member does not hold it.
std::int64_t role_badge_until(const nlohmann::json& badges, std::int64_t space, std::int64_t user,
                              std::int64_t role_id);

// The text of a role row's button. Outside assign mode "Изменить"; in assign
// mode "Снять" or "Выдать"; "Выше вас" (disabled) when not manageable.
std::string_view role_button_label(bool manageable, bool assign_mode, bool held);

// A role record as the role editor's data: a copy in which "open", "auto"
// and "hoist" are booleans (true exactly for the integer 1).
nlohmann::json role_edit_data(const nlohmann::json& role);
// The data of a new role of the given priority.
nlohmann::json new_role_data(std::int64_t priority);

// The roles of the space open for self-assignment ("open" is the integer 1).
bool space_has_open_role(const nlohmann::json& server_state, std::int64_t space);
bool role_is_open(const nlohmann::json& role);

// Durations for a newly given role, and timeout lengths.
struct DurationChoice {
  const char* label;
  std::int64_t seconds;
};
inline constexpr std::array<DurationChoice, 5> ROLE_DURATIONS{{
    {"Всегда", 0},
    {"1 ч", 3600},
    {"Сутки", 86400},
    {"7 дней", 604800},
    {"30 дней", 2592000},
}};
inline constexpr std::array<DurationChoice, 5> TIMEOUT_LENGTHS{{
    {"1 минута", 60},
    {"10 минут", 600},
    {"1 час", 3600},
    {"1 день", 86400},
    {"7 дней", 604800},
}};
