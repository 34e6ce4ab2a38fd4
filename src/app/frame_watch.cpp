/*
 * Compares two by-value snapshots of speakers and call clock to decide whether a waiting call view
 * needs another frame.
 */
#include "app/frame_watch.h"

#include <algorithm>

#include "call/call_actions.h"
#include "state/actions.h"
#include "state/voice_rooms.h"

FrameWatch read_frame_watch(AppState& app) {
  FrameWatch watch;
  if (app.call_room == 0) return watch;
  note_own_voice(app);
  for (std::int64_t user : call_member_ids(app))
    if (speaking_in_call(app, user)) watch.speaking.push_back(user);
  // Equality compares the lists in order, so without sorting the same speakers listed differently
  // would count as a change.
  std::sort(watch.speaking.begin(), watch.speaking.end());
  watch.call_seconds = app.call_started ? whole_seconds_since(app, *app.call_started) : 0;
  return watch;
}

double frame_watch_interval(const AppState& app) { return app.call_room != 0 ? FRAME_WATCH_SECONDS : -1.0; }

bool frame_watch_wants_frame(const FrameWatch& drawn, const FrameWatch& now) { return !(drawn == now); }
