// The main window's content: the sign-in screens, the waiting spinner, the
// call view over the whole window or the main layout (space rail, side bar
// with its header, call strip and user panel, main area, member column), and
// the three small windows the per-frame update shows over it.
#pragma once

#include <vector>

#include "state/app_state.h"

// Draws this frame's screen into the current window (the central panel, no
// padding, its top-left corner is the layout's origin) and performs its clicks.
void draw_main_window(AppState& app);

// The notice: top centre, above everything, 420 wide.
void show_notice_window(AppState& app);
// "Нет связи. Переподключение…" at the top centre.
void show_reconnecting_banner();
// The running file transfers at the bottom right, one row each.
void show_transfers_window(AppState& app);

// Forgets the picked files when the upload dialog closes.
void clear_upload_picks(std::vector<PickedFile>& uploads);
