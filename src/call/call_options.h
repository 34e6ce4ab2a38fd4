// The dialog "call_options": the watched stream's controls, what the call
// grid shows, which cameras come in, the own camera, shortcuts to the other
// call dialogs and a line of connection figures. It exists only in a call.
#pragma once

#include <string>

#include "state/app_state.h"
#include "state/dialog_bodies.h"

// "Связь {} мс   ·   буфер {} мс   ·   паузы {}   ·   сбросы {}".
std::string call_statistics_line(std::int64_t round_trip_ms, std::uint32_t buffered_ms, std::uint32_t pauses,
                                 std::uint32_t drops);
// Whether the camera section shows: a camera is requested or one is hidden.
bool camera_choice_shown(const AppState& app);

void draw_call_options_dialog(AppState& app, const DialogFrame& frame);
