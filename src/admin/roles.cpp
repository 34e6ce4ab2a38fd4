/*
 * Answers the role list's and role editor's questions by scanning the JSON arrays of the server
 * state anew on each call. Membership goes through badges: their role ids are gathered first and
 * then matched against the role records. Rank is a number, and a role's priority is compared with
 * the user's position on the same scale. Arrays that are missing or of another type give an empty,
 * null or zero result.
 */
#include "admin/roles.h"

#include <algorithm>
#include <unordered_set>

#include "base/json_access.h"

using nlohmann::json;

std::int64_t own_position(const PermissionView& app) { return app.space.position; }

json member_roles(const json& server_state, std::int64_t space, std::int64_t user) {
  // Gathering the ids into a set first lets the walk over "roles" decide the order, and a role
  // named by two badges still comes out once.
  std::unordered_set<std::int64_t> ids;
  collect_member_role_ids(json_at(server_state, "badges"), space, user, ids);
  json out = json::array();
  const auto& roles = json_at(server_state, "roles");
  if (!roles.is_array()) return out;
  for (const auto& role : roles)
    if (ids.count(json_i64(role, "id"))) out.push_back(role);
  return out;
}

json find_member(const json& server_state, std::int64_t space, std::int64_t user) {
  const auto& members = json_at(server_state, "members");
  if (members.is_array())
    for (const auto& member : members)
      if (json_i64(member, "gid") == space && json_i64(member, "uid") == user) return member;
  return nullptr;
}

json space_roles(const json& server_state, std::int64_t space) {
  json out = json::array();
  const json& roles = json_at(server_state, "roles");
  if (!roles.is_array()) return out;
  for (const json& role : roles)
    if (json_i64(role, "gid") == space) out.push_back(role);
  return out;
}

std::optional<std::int64_t> free_role_priority(const json& roles, std::int64_t position) {
  // A new role must rank below the user and start at 1, so position 2 is the lowest that leaves a
  // candidate.
  if (position < 2) return std::nullopt;
  std::unordered_set<std::int64_t> taken;
  if (roles.is_array())
    for (const json& role : roles) taken.insert(json_i64(role, "priority"));
  // The end is exclusive, which keeps the new priority below both the user's rank and the
  // moderators'. With position 4 and priorities 1 and 3 taken, the loop tries 1, then returns 2.
  const std::int64_t end = std::min<std::int64_t>(position, MODERATOR_POSITION);
  for (std::int64_t i = 1; i < end; ++i)
    if (!taken.count(i)) return i;
  return std::nullopt;
}

std::int64_t role_priority_limit(std::int64_t position) {
  // Positions of 1 and below, including a missing one read as 0, end here, so the subtraction
  // below cannot overflow. Position 50 gives 49, and 5000 gives 999.
  if (position <= ROLE_PRIORITY_MIN) return ROLE_PRIORITY_MIN;
  return std::clamp<std::int64_t>(position - 1, ROLE_PRIORITY_MIN, ROLE_PRIORITY_MAX);
}

std::int64_t clamp_role_priority(std::int64_t priority, std::int64_t position) {
  // std::clamp needs its low bound not to exceed the high one; role_priority_limit guarantees that
  // by not returning less than ROLE_PRIORITY_MIN. At position 50 a priority of 80 becomes 49, and
  // 0 becomes 1.
  return std::clamp<std::int64_t>(priority, ROLE_PRIORITY_MIN, role_priority_limit(position));
}

bool role_ranks_above(const json& role, std::size_t index, const json& other, std::size_t other_index) {
  const std::int64_t priority = json_i64(role, "priority"), other_priority = json_i64(other, "priority");
  if (priority != other_priority) return priority > other_priority;
  return index < other_index;
}

// The result points into `member_roles`, so that array must outlive it and stay unchanged; do not
// pass the temporary that member_roles() returns and keep the pointer.
const json* top_role(const json& member_roles) {
  if (!member_roles.is_array()) return nullptr;
  const json* top = nullptr;
  std::size_t top_index = 0;
  // An equal priority at a later index does not replace the current top: priorities 5, 9, 9 give
  // index 1.
  for (std::size_t i = 0; i < member_roles.size(); ++i)
    if (!top || role_ranks_above(member_roles[i], i, *top, top_index)) {
      top = &member_roles[i];
      top_index = i;
    }
  return top;
}

bool role_manageable(const json& role, std::int64_t position, Permissions rights) {
  // Denied rights count like granted ones, so a role that merely denies a right the user lacks is
  // out of reach too. A mask that is missing or unreadable adds nothing.
  const Permissions touched =
      read_permissions(role, "grant_mask").value_or(0) | read_permissions(role, "deny_mask").value_or(0);
  return role_within_reach(json_i64(role, "priority"), touched, 0, position, rights);
}

std::size_t role_member_count(const json& badges, std::int64_t role_id) {
  if (!badges.is_array()) return 0;
  return static_cast<std::size_t>(std::count_if(
      badges.begin(), badges.end(), [&](const json& badge) { return json_i64(badge, "role_id") == role_id; }));
}

std::int64_t role_badge_until(const json& badges, std::int64_t space, std::int64_t user, std::int64_t role_id) {
  if (!badges.is_array()) return 0;
  // The first badge matching all three ids decides. A negative "until" comes out as 0, like a
  // permanent or absent badge, so 0 alone does not tell whether the role is held.
  for (const json& badge : badges)
    if (json_i64(badge, "gid") == space && json_i64(badge, "uid") == user && json_i64(badge, "role_id") == role_id)
      return std::max<std::int64_t>(json_i64(badge, "until"), 0);
  return 0;
}

std::string_view role_button_label(bool manageable, bool assign_mode, bool held) {
  // Rank is tested first, so a role out of reach gets this text in either mode; `held` matters
  // only in assign mode.
  if (!manageable) return "Выше вас";
  if (!assign_mode) return "Изменить";
  return held ? "Снять" : "Выдать";
}

json role_edit_data(const json& role) {
  // Anything but an object is replaced by an empty one, because setting a key on another JSON
  // type, such as an array or a number, throws.
  json out = role.is_object() ? role : json::object();
  for (const char* flag : {"open", "auto", "hoist"}) out[flag] = json_as_i64(json_at(role, flag)) == 1;
  return out;
}

json new_role_data(std::int64_t priority) { return json{{"priority", priority}, {"color", NEW_ROLE_COLOR}}; }

// An empty optional compares unequal to 1, so a missing flag means closed.
bool role_is_open(const json& role) { return json_as_i64(json_at(role, "open")) == 1; }

bool space_has_open_role(const json& server_state, std::int64_t space) {
  const json& roles = json_at(server_state, "roles");
  if (!roles.is_array()) return false;
  return std::any_of(roles.begin(), roles.end(),
                     [&](const json& role) { return json_i64(role, "gid") == space && role_is_open(role); });
}
