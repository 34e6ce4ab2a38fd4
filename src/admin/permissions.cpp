/*
 * Answers whether the viewer holds a set of rights, from plain values the caller passes in. A
 * space answer comes from space_permissions; a room answer starts from the room's own mask or,
 * without one, from the space answer, and then applies the stage rule.
 */
#include "admin/permissions.h"

#include "base/json_access.h"

int permission_tab(Permissions bit) {
  for (const auto& row : PERMISSION_TABLE)
    if (row.bit == bit) return row.tab;
  return 0;
}

std::optional<Permissions> read_permissions(const nlohmann::json& record, const char* key) {
  auto value = json_as_i64(json_at(record, key));
  if (!value) return std::nullopt;
  // The cast keeps the bit pattern, so a stored -1 becomes a mask with all 64 bits set.
  return static_cast<Permissions>(*value);
}

Permissions space_permissions(const PermissionView& app) {
  // A mask of 0 that was sent still counts as a mask: it means no rights, and the role is not
  // consulted.
  if (app.space.perms) return *app.space.perms;
  return app.space.role > 0 ? PERMS_ALL : PERMS_DEFAULT;
}

// The expression leaves the missing bits: mask 0x6 against rights 0x2 leaves 0x4, so the answer is
// false.
bool has_space_permission(const PermissionView& app, Permissions mask) { return (mask & ~space_permissions(app)) == 0; }

bool has_room_permission(const PermissionView& app, std::int64_t room, const RoomRights& record, Permissions mask) {
  Permissions fallback = has_space_permission(app, mask) ? mask : 0;
  Permissions rights = record.perms.value_or(fallback);
  // A call_room of 0 stands for no call, so even a room with id 0 is then not treated as a stage.
  bool on_stage = app.call_room != 0 && room == app.call_room && record.stage;
  if ((mask & STAGE_FLOOR_MASK) != 0 && on_stage && (rights & PERM_MODERATE_VOICE) == 0 && !app.own_presenter)
    return false;
  return (mask & ~rights) == 0;
}
