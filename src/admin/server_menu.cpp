/*
 * Builds the rows of the settings page's cards from the user's rights, and reads the filter data
 * and member count from server JSON. The two management lists are tables of rows with the rights
 * they need, filtered by rows_held; the profile card adds its rows one by one because one of them
 * depends on the space's roles rather than on a right. The rows only name an action and a dialog,
 * so carrying them out is left to the caller.
 */
#include "admin/server_menu.h"

#include <algorithm>

#include "base/json_access.h"

using nlohmann::json;

namespace {
struct GatedRow {
  Permissions needs;  // 0: always shown
  MenuRow row;
};

// Table order is display order. Rows are copied out, since the braced table lives only until the
// call ends; their text pointers stay valid because they point to string literals. A row that
// needs 0 passes with any rights.
std::vector<MenuRow> rows_held(std::initializer_list<GatedRow> table, Permissions rights) {
  std::vector<MenuRow> out;
  for (const GatedRow& gated : table)
    if ((gated.needs & ~rights) == 0) out.push_back(gated.row);
  return out;
}
}  // namespace

std::vector<MenuRow> server_menu_rows(Permissions rights) {
  // With only PERM_VIEW_AUDIT held, the result is the read_all row followed by the audit row.
  return rows_held(
      {
          {0, {"check-check", "Прочитать все каналы", MenuAction::read_all}},
          {PERM_MANAGE_SOUNDS, {"audio-lines", "Звуки сервера", MenuAction::open_dialog, "sound_manage"}},
          {PERM_MANAGE_SERVER, {"shield-check", "Фильтр сообщений", MenuAction::automod}},
          {PERM_MANAGE_ROLES, {"shield", "Роли и права", MenuAction::open_dialog, "roles"}},
          {PERM_MANAGE_BOTS, {"bot", "Боты и команды", MenuAction::open_dialog, "bots"}},
          {PERM_VIEW_AUDIT, {"scroll-text", "Журнал действий", MenuAction::audit}},
      },
      rights);
}

std::vector<MenuRow> server_manage_rows(Permissions rights) {
  return rows_held(
      {
          {PERM_MANAGE_CHANNELS, {"hash", "Добавить канал", MenuAction::open_dialog, "channel"}},
          {PERM_EMOJI, {"smile", "Свои эмодзи", MenuAction::open_dialog, "emote"}},
      },
      rights);
}

std::vector<MenuRow> server_profile_rows(Permissions rights, bool has_open_role) {
  // The profile and member rows need no right, so this card has at least two rows.
  std::vector<MenuRow> out{{"user-round", "Профиль на этом сервере", MenuAction::own_profile}};
  if (has_open_role) out.push_back({"badge-check", "Выбрать роли", MenuAction::open_dialog, "role_pick"});
  if ((rights & PERM_INVITES) != 0) out.push_back({"user-round-plus", "Приглашение", MenuAction::invite});
  out.push_back({"users", "Участники", MenuAction::open_dialog, "members"});
  return out;
}

json automod_dialog_data(const json& filters, std::int64_t space) {
  // A pointer tells a missing filter from a found one, and the break makes the first record of the
  // space win over later duplicates.
  const json* record = nullptr;
  if (filters.is_array())
    for (const json& filter : filters)
      if (json_i64(filter, "gid") == space) {
        record = &filter;
        break;
      }
  // The conditional yields a temporary, either a copy of the record or a JSON null, and binding it
  // to the reference keeps it alive until the function returns.
  const json& found = record ? *record : json();
  return json{{"topic", json_at(found, "terms")},
              {"links", json_as_i64(json_at(found, "links")) == 1},
              {"repeat", json_as_i64(json_at(found, "repeat")) == 1},
              {"mentions", json_i64(found, "mentions")}};
}

// Counts records, not distinct users, so a user listed twice in the space counts twice.
std::size_t space_member_count(const json& server_state, std::int64_t space) {
  const json& members = json_at(server_state, "members");
  if (!members.is_array()) return 0;
  return static_cast<std::size_t>(
      std::count_if(members.begin(), members.end(), [&](const json& m) { return json_i64(m, "gid") == space; }));
}
