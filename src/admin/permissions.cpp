#include "admin/permissions.h"

#include <unordered_set>

#include "base/json_access.h"

int permission_tab(Permissions bit) {
  for (const auto& row : PERMISSION_TABLE)
    if (row.bit == bit) return row.tab;
  return 0;
}

std::optional<Permissions> read_permissions(const nlohmann::json& record, const char* key) {
  auto value = json_as_i64(json_at(record, key));
  if (!value) return std::nullopt;
  return static_cast<Permissions>(*value);
}

Permissions space_permissions(const PermissionView& app) {
  const nlohmann::json& space = find_by_id(app.server_state, "spaces", app.current_space);
  Permissions rights = json_i64(space, "role") > 0 ? PERMS_ALL : PERMS_DEFAULT;
  if (auto perms = read_permissions(space)) rights = *perms;
  return rights;
}

bool has_space_permission(const PermissionView& app, Permissions mask) { return (mask & ~space_permissions(app)) == 0; }

namespace {
bool own_presenter(const PermissionView& app) {
  const auto& people = json_at(app.presence, "people");
  if (!people.is_array()) return false;
  for (const auto& person : people)
    if (json_i64(person, "id") == app.own_uid) return json_bool_or(person, "presenter", false);
  return false;
}
}  // namespace

bool has_room_permission(const PermissionView& app, std::int64_t room, Permissions mask) {
  const nlohmann::json& record = find_by_id(app.server_state, "rooms", room);
  Permissions fallback = has_space_permission(app, mask) ? mask : 0;
  Permissions rights = read_permissions(record).value_or(fallback);
  bool on_stage = app.call_room != 0 && room == app.call_room && json_as_i64(json_at(record, "stage")) == 1;
  if ((mask & STAGE_FLOOR_MASK) != 0 && on_stage && (rights & PERM_MODERATE_VOICE) == 0 && !own_presenter(app))
    return false;
  return (mask & ~rights) == 0;
}

nlohmann::json member_roles(const PermissionView& app, std::int64_t user) {
  std::unordered_set<std::int64_t> ids;
  collect_member_role_ids(json_at(app.server_state, "badges"), app.current_space, user, ids);
  nlohmann::json out = nlohmann::json::array();
  const auto& roles = json_at(app.server_state, "roles");
  if (!roles.is_array()) return out;
  for (const auto& role : roles)
    if (ids.count(json_i64(role, "id"))) out.push_back(role);
  return out;
}

nlohmann::json find_member(const PermissionView& app, std::int64_t user) {
  const auto& members = json_at(app.server_state, "members");
  if (members.is_array())
    for (const auto& member : members)
      if (json_i64(member, "gid") == app.current_space && json_i64(member, "uid") == user) return member;
  return nullptr;
}
