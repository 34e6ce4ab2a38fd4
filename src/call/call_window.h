// The call window: the header with the call's name and controls, the tiles
// in a paged grid or one tile in focus with a strip of the others, the
// bottom toolbar, and the call's chat beside or over the call. Drawn every
// frame while the call view is open; clicks and keys change the record,
// open dialogs and queue requests.
#pragma once

#include "call/call_painting.h"
#include "state/app_state.h"

void draw_call_window(AppState& app, const ImRect& area, const CallPainters& painters);
