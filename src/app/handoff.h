// The running instance's side of the join-link hand-off.
#pragma once

#include "state/app_state.h"

// How often invitation.txt is looked at.
inline constexpr std::chrono::milliseconds HANDOFF_INTERVAL{650};

// Every HANDOFF_INTERVAL: takes invitation.txt, keeps a join code in
// `pending_join_code` and brings the window to the front.
void poll_invitation(AppState& app);
