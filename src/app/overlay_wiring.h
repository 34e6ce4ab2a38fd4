// The overlay windows on the shell's extra OS windows: the in-game card, the
// quick-access panel and the pop-out stream viewer.
#pragma once

#include <string>

#include "state/controls.h"

class ExtraWindowHost;

void show_hud_window(ExtraWindowHost& host, AppState& app);
void show_quick_panel_window(ExtraWindowHost& host, AppState& app);
PopoutResult show_popout_window(ExtraWindowHost& host, AppState& app, const std::string& title);
