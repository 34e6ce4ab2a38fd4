/*
 * Copies the record's choice of watched screens and cameras into the frame store, setting the main
 * and focused ids under the store's lock. Without a store neither function does anything.
 */
#include "state/decoder_choice.h"

#include <mutex>

#include "media/video_frame_store.h"
#include "state/app_state.h"

std::optional<std::int64_t> hand_watched_screens_to_decoders(AppState& app) {
  if (!app.events.video_frames) return std::nullopt;
  VideoFrameStore& store = *app.events.video_frames;
  show_video_screens(store, app.watched_user, app.watched_extras);
  std::lock_guard held(store.lock);
  // Read before the overwrite below, which would lose the old id.
  const std::int64_t previous = store.watched;
  store.watched = app.watched_user;
  store.frames.clear();
  return previous;
}

void hand_cameras_to_decoders(AppState& app, std::int64_t focused) {
  if (!app.events.video_frames) return;
  VideoFrameStore& store = *app.events.video_frames;
  show_video_cameras(store, app.camera_subscriptions);
  std::lock_guard held(store.lock);
  store.focused = focused;
}
