// The permission answers for the viewer of the application record: the
// current space, the open call and the own presence.
#pragma once

#include "admin/permissions.h"
#include "state/app_state.h"

inline PermissionView permission_view(const AppState& app) {
  return PermissionView{app.server_state, app.presence, app.own_uid, app.current_space, app.call_room};
}
inline Permissions space_permissions(const AppState& app) { return space_permissions(permission_view(app)); }
inline bool has_space_permission(const AppState& app, Permissions mask) {
  return has_space_permission(permission_view(app), mask);
}
inline bool has_room_permission(const AppState& app, std::int64_t room, Permissions mask) {
  return has_room_permission(permission_view(app), room, mask);
}
inline nlohmann::json member_roles(const AppState& app, std::int64_t user) {
  return member_roles(permission_view(app), user);
}
inline nlohmann::json find_member(const AppState& app, std::int64_t user) {
  return find_member(permission_view(app), user);
}
