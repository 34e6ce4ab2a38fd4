// The share control of the product: the own screen share and camera
// sessions and the lists of what can be shared.
#pragma once

#include <memory>

#include "state/controls.h"

std::shared_ptr<ShareControls> make_share_controls();

struct AppState;
// Replaces the record's monitor list: "Экран {n}   ·   {w} × {h}" and the work area.
void list_monitors(AppState& app);
