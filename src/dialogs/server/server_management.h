// The administration dialogs of a space, drawn by one body that the dialog
// layer calls for every kind it has no body of its own for. Each frame it
// prepares what all of them read (the dialog's subject id, the current
// space, the user's rank and rights there, the space's roles) and draws the
// dialog of the kind; an unknown kind draws nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "state/permissions.h"

struct ManagementFrame {
  const DialogFrame& dialog;  // width, data copy, "id" and the space's record
  std::int64_t position = 0;  // the user's rank in the current space
  Permissions rights = 0;     // the user's effective rights in the current space
  nlohmann::json roles;       // the current space's roles, in state order
};

ManagementFrame prepare_management_frame(const AppState& app, const DialogFrame& dialog);

// Whether `kind` is one of the administration dialogs drawn here.
bool is_management_kind(std::string_view kind);
void draw_server_management(AppState& app, const DialogFrame& dialog, std::string_view kind);

// A collapsible section, closed until the user opens it, under the identity
// `id`; its title is drawn as text (a room name may hold anything).
bool collapsible_section(const char* id, std::string_view title);
