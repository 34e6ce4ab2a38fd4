// The latest decoded picture of each remote video, handed from the network's
// decoders to the interface, which takes them all once a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "media/rgba_image.h"

// Key k >= 0 is user k's shared screen, a negative key the camera of user -k.
struct VideoFrameMap {
  static constexpr std::size_t max_keys = 10;
  std::mutex lock;
  std::map<std::int64_t, RgbaImage> frames;
  // The person whose camera the call view shows large (0 = none): the
  // decoders keep that picture at full size.
  std::int64_t focused_camera = 0;
};
