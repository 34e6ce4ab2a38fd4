/*
 * Looks for a hand-off at most once per interval and stores its join code before raising the
 * window.
 */
#include "app/handoff.h"

#include "app/single_instance.h"
#include "platform/app_data.h"

void poll_invitation(AppState& app) {
  Instant now = app.now();
  if (now < app.handoff_due) return;
  app.handoff_due = now + HANDOFF_INTERVAL;
  HandoffRead read = take_handoff(app_data_folder());
  if (!read.found) return;
  // A hand-off without a code still raises the window and leaves an earlier pending code alone.
  if (read.code) app.pending_join_code = *read.code;
  if (app.gui.focus_main_window) app.gui.focus_main_window();
}
