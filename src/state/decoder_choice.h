// What the video decoders decode and keep at full size: the screens watched
// (the main stream and the extras), the cameras subscribed to and the camera
// shown large. These two functions are the only writers of that choice into
// the frame store the decoder threads read, so the lists and the main and
// focused ids always come from one moment of the record.
#pragma once

#include <cstdint>
#include <optional>

struct AppState;

// Hands `app.watched_user` and `app.watched_extras` to the decoders and
// empties the frames waiting for the interface (they may belong to the old
// choice). Returns the main stream the decoders had before, or none when the
// record has no frame store.
std::optional<std::int64_t> hand_watched_screens_to_decoders(AppState& app);

// Hands `app.camera_subscriptions` to the decoders, with `focused` the camera
// shown large (0 = none).
void hand_cameras_to_decoders(AppState& app, std::int64_t focused);
