// The per-frame update of the application record.
#pragma once

#include "state/app_state.h"

void update_app(AppState& app);
