// The permission answers for the viewer of the application record: the
// current space, the open call and the own presence, read from the model.
#pragma once

#include "admin/permissions.h"
#include "admin/roles.h"
#include "state/app_state.h"

inline std::optional<Permissions> as_permissions(const std::optional<std::int64_t>& mask) {
  if (!mask) return std::nullopt;
  return static_cast<Permissions>(*mask);
}
inline PermissionView permission_view(const AppState& app) {
  PermissionView view;
  if (const ModelSpace* space = app.model.space(app.current_space))
    view.space = SpaceRights{as_permissions(space->perms), space->role, space->position};
  view.call_room = app.call_room;
  const ModelPresence* own = app.model.presence_of(app.own_uid);
  view.own_presenter = own && own->presenter;
  return view;
}
inline RoomRights room_rights(const AppState& app, std::int64_t room) {
  const ModelRoom* record = app.model.room(room);
  if (!record) return {};
  return RoomRights{as_permissions(record->perms), record->stage};
}
inline Permissions space_permissions(const AppState& app) { return space_permissions(permission_view(app)); }
inline bool has_space_permission(const AppState& app, Permissions mask) {
  return has_space_permission(permission_view(app), mask);
}
inline bool has_room_permission(const AppState& app, std::int64_t room, Permissions mask) {
  return has_room_permission(permission_view(app), room, room_rights(app, room), mask);
}
// The role and membership records still come from the service's document.
inline nlohmann::json member_roles(const AppState& app, std::int64_t user) {
  return member_roles(app.server_state, app.current_space, user);
}
inline nlohmann::json find_member(const AppState& app, std::int64_t user) {
  return find_member(app.server_state, app.current_space, user);
}
