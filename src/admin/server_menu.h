// The administrative entries of the server settings page without the
// drawing: which rows of the server menu and of the profile and management
// cards the user's rights show, what each does, and the data the message
// filter dialog opens with.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin/permissions.h"

// What a row does when clicked.
enum class MenuAction {
  open_dialog,  // opens `kind` with {}
  read_all,     // sends "read_all" and closes the page
  audit,        // asks for the audit log; the page stays open
  automod,      // opens "automod" with the space's filter
  own_profile,  // opens "guild_profile" with the own record in the space
  invite,       // opens "invite" with the space's record
};

struct MenuRow {
  const char* icon;
  const char* title;
  MenuAction action;
  const char* kind = "";  // the dialog of open_dialog
};

// The server menu, top to bottom; a row whose right is missing is left out.
std::vector<MenuRow> server_menu_rows(Permissions rights);
// The management card's own rows, before the server menu.
std::vector<MenuRow> server_manage_rows(Permissions rights);
// The profile card's rows; "Выбрать роли" only while the space has an open role.
std::vector<MenuRow> server_profile_rows(Permissions rights, bool has_open_role);

// The "automod" dialog's data from the first filter record of `space`
// ("terms" as "topic", integer flags as booleans, "mentions" as an integer).
nlohmann::json automod_dialog_data(const nlohmann::json& filters, std::int64_t space);

// The number of member records of `space`, the user's own included.
std::size_t space_member_count(const nlohmann::json& server_state, std::int64_t space);
