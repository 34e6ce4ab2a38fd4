// The newest decoded picture of each remote video, handed from the decoder
// threads to the interface, which takes them all once a frame; the two
// choices of the interface that tell the decoders which pictures are shown
// large; and who the user sees at all, which tells the router whose video
// to decode.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "media/i420_picture.h"

// Key k >= 0 is user k's shared screen, a negative key the camera of user -k.
struct VideoFrameStore {
  static constexpr std::size_t max_keys = 10;
  std::mutex lock;
  // Only the newest picture of each sender waits: a decoder that is quicker
  // than the interface replaces the one not taken yet, counted here.
  std::map<std::int64_t, I420Picture> frames;
  std::uint64_t replaced = 0;
  // The user whose screen the user watches as the main stream (0 = none):
  // other screens are then shown small.
  std::int64_t watched = 0;
  // The person whose camera the call view shows large (0 = none): the
  // decoders keep that picture at full size.
  std::int64_t focused = 0;
  // The users whose screens are watched (the main stream and the extras) and
  // whose cameras the client subscribed to. Video of anyone else is dropped
  // before it is decoded; the version changes with every new choice so the
  // router re-reads the lists only then.
  std::vector<std::int64_t> shown_screens;
  std::vector<std::int64_t> shown_cameras;
  std::uint64_t shown_version = 0;
};

// The screens the user watches: `watched` (0 = none) and the extras.
inline void show_video_screens(VideoFrameStore& store, std::int64_t watched, std::span<const std::int64_t> extras) {
  std::vector<std::int64_t> screens;
  if (watched > 0) screens.push_back(watched);
  for (std::int64_t id : extras)
    if (id > 0) screens.push_back(id);
  std::lock_guard held(store.lock);
  if (screens == store.shown_screens) return;
  store.shown_screens = std::move(screens);
  ++store.shown_version;
}

// The users whose camera tiles the client subscribed to.
inline void show_video_cameras(VideoFrameStore& store, std::span<const std::int64_t> users) {
  std::vector<std::int64_t> cameras(users.begin(), users.end());
  std::lock_guard held(store.lock);
  if (cameras == store.shown_cameras) return;
  store.shown_cameras = std::move(cameras);
  ++store.shown_version;
}

// Whether the user sees the video of frame key `sender`, in lists copied from the store.
inline bool video_sender_shown(std::span<const std::int64_t> screens, std::span<const std::int64_t> cameras,
                               std::int64_t sender) {
  if (sender > 0) return std::find(screens.begin(), screens.end(), sender) != screens.end();
  if (sender < 0 && sender != std::numeric_limits<std::int64_t>::min()) return std::find(cameras.begin(), cameras.end(), -sender) != cameras.end();
  return false;
}
