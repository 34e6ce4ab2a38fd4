/*
 * Turns a resolved rights mask into what a dialog shows for one room: a single status word, and a
 * list of the rights relevant to its kind. Both functions only read the mask, and PERMISSION_TABLE
 * supplies labels and order.
 */
#include "admin/effective_rights.h"

namespace {
constexpr Permissions VOICE_ROOM_RIGHTS = PERM_VIEW | PERM_CONNECT | PERM_SPEAK | PERM_VIDEO | PERM_SOUNDBOARD;
constexpr Permissions TEXT_ROOM_RIGHTS =
    PERM_VIEW | PERM_SEND | PERM_ATTACH | PERM_REACT | PERM_POLLS | PERM_PIN | PERM_MODERATE_MESSAGES;
}  // namespace

std::string_view effective_room_status(Permissions rights, bool voice) {
  // Tested first: without view, no other right changes the status.
  if ((rights & PERM_VIEW) == 0) return "Скрыт";
  if (voice) {
    if ((rights & PERM_CONNECT) == 0) return "Нет входа";
    return (rights & PERM_SPEAK) ? "Голос" : "Слушатель";
  }
  return (rights & PERM_SEND) ? "Чат" : "Чтение";
}

std::vector<EffectiveRight> effective_room_rights(Permissions rights, bool voice) {
  const Permissions shown = voice ? VOICE_ROOM_RIGHTS : TEXT_ROOM_RIGHTS;
  std::vector<EffectiveRight> out;
  for (const PermissionRow& row : PERMISSION_TABLE)
    if (row.bit & shown) out.push_back({row.bit, row.label, (rights & row.bit) != 0});
  return out;
}
