// The account card of the settings: the security block and, under it, the
// button that opens the password change.
#pragma once

struct AppState;

void draw_account_settings_card(AppState& app, float width);
