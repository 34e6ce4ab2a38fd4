// The newest decoded picture of each remote video, handed from the decoder
// threads to the interface, which takes them all once a frame; and the two
// choices of the interface that tell the decoders which pictures are shown
// large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "media/i420_picture.h"

// Key k >= 0 is user k's shared screen, a negative key the camera of user -k.
struct VideoFrameStore {
  static constexpr std::size_t max_keys = 10;
  std::mutex lock;
  std::map<std::int64_t, I420Picture> frames;
  // The user whose screen the user watches as the main stream (0 = none):
  // other screens are then shown small.
  std::int64_t watched = 0;
  // The person whose camera the call view shows large (0 = none): the
  // decoders keep that picture at full size.
  std::int64_t focused = 0;
};
