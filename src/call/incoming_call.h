// The prompt of an incoming call (dialog "ring"): the caller on a coloured
// band with two pulsing rings, whether it is a video or a voice call, the
// switch to answer muted, and decline, answer, and answer with the camera.
#pragma once

#include "call/call_painting.h"
#include "state/app_state.h"

// One of the two rings around the caller's avatar at toolkit time t (seconds).
struct RingPulse {
  float radius = 0;
  float opacity = 0;
};
RingPulse ring_pulse(double t, int ring);
// The text under the caller's name.
const char* incoming_call_kind_text(const Json& ring);
// Answers the ringing call (with the camera choice once joined, when asked).
void answer_incoming_call(AppState& app, bool with_camera);

void draw_incoming_call_dialog(AppState& app, const CallPainters& painters, float width);
