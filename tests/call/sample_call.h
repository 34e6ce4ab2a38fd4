// The call the call tests start from: person 1 of the sample state in the
// voice room 12, with the call's hooks installed.
#pragma once

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "call/call_actions.h"
#include "call/call_controls.h"

inline void join_sample_call(AppState& app) {
  fakes_of(app).real_call = make_call_controls();
  handle_server_event(app, sample_state());
  app.own_uid = 1;
  app.call_room = 12;
}
