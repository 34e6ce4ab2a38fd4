// Reads the state and presence documents a test wrote by hand into the
// model, as the dispatcher does for the service's messages.
#pragma once

#include "state/app_state.h"

inline void refresh_model(AppState& app) {
  app.model.rebuild(app.server_state);
  app.model.apply_presence(app.presence);
}
