// The settings page of the current space (dialog "space"): the name card,
// the profile card, the danger-zone row, the management card with the server
// menu, and the bans with an unban row each, in two columns.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "state/app_state.h"

void draw_server_settings_page(AppState& app, const DialogFrame& frame);

void draw_server_name_card(AppState& app, const nlohmann::json& dialog_data);
void draw_server_profile_card(AppState& app);
void draw_server_manage_card(AppState& app);
// The administrative entries that close the management card.
void draw_server_menu(AppState& app);
