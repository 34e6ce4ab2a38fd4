// The top of the call's people dialog on a stage: its name and topic, the
// user's role, and that role's actions (asking for the floor, giving it,
// sending presenters back to the audience). Every action is one "stage"
// request; the answer comes back as presence.
#pragma once

#include <cstdint>
#include <vector>

#include "call/call_painting.h"
#include "state/app_state.h"

enum class StageRole { moderator, presenter, listener_may_ask, listener_only };
StageRole stage_role(const AppState& app);

struct StageLists {
  std::vector<std::int64_t> raised;      // earliest hand first
  std::vector<std::int64_t> presenters;  // in the same order
};
// From the people whose voice room is `room`.
StageLists stage_lists(const StateModel& model, std::int64_t room);

void draw_stage_panel(AppState& app, const CallPainters& painters, float width);
void draw_stage_hand_row(AppState& app, const CallPainters& painters, std::int64_t user, bool presenter,
                         std::int64_t room);

// The "call" dialog: the stage panel on a stage, the sound panel button and
// one row per participant.
void draw_call_people_dialog(AppState& app, const CallPainters& painters, float width);
