// A member's resolved rights in one room as the "Доступ участника" dialog
// shows them: the room's one-word status and the rights that matter for its
// kind, each held or not.
#pragma once

#include <string_view>
#include <vector>

#include "admin/permissions.h"

// "Скрыт" without view; a voice room "Нет входа", "Голос" or "Слушатель";
// a text room "Чат" or "Чтение".
std::string_view effective_room_status(Permissions rights, bool voice);

struct EffectiveRight {
  Permissions bit;
  const char* label;
  bool held;
};
// View, connect, speak, video and sounds for a voice room; view, send,
// attach, react, polls, pin and message moderation for a text room; in the
// order of PERMISSION_TABLE.
std::vector<EffectiveRight> effective_room_rights(Permissions rights, bool voice);
