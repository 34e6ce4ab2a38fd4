// What a frame shows that changes without any event reaching the interface:
// who speaks in the call (the voice engine decides it on its own threads from
// the levels it hears) and the call's running clock. While a call runs the
// shell looks at it a few times a second, and draws a frame only when it
// differs from what the last frame drew, so a quiet call view sleeps.
#pragma once

#include <cstdint>
#include <vector>

#include "state/app_state.h"

struct FrameWatch {
  std::vector<std::int64_t> speaking;  // call members who speak, ascending
  std::int64_t call_seconds = -1;      // the clock the call header shows; -1 outside a call
  bool operator==(const FrameWatch&) const = default;
};

// How often the watched state is looked at in a call: a speaking ring shows
// within this long of the voice starting or stopping.
inline constexpr double FRAME_WATCH_SECONDS = 0.065;

// Also notes whether the own microphone is loud now (the own ring's hold).
FrameWatch read_frame_watch(AppState& app);
// Seconds until the next look, or a negative number when nothing is watched
// (no call: whatever else moves asks for its own frames).
double frame_watch_interval(const AppState& app);
// Whether `now` differs from what the last frame drew in a way the user sees.
bool frame_watch_wants_frame(const FrameWatch& drawn, const FrameWatch& now);
