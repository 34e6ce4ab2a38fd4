// Pictures for textures (downloaded images, art, avatars and emotes carried as
// Base64) are decoded on a thread of their own: a large or hostile picture
// costs that thread time, never a frame. The pixels come back through the
// interface queue as a DecodedPictureEvent, fitted to the texture's bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/events.h"
#include "media/image_decode.h"

// What a picture may be, by the kind of name it is kept under: downloaded
// media are photos; art keys and Base64 values are avatars, banners, icons
// and emotes, which the service keeps small.
inline constexpr ImageLimits MEDIA_PICTURE_LIMITS{8192, 8192, 100'000'000, 25'000'000};
inline constexpr ImageLimits SMALL_PICTURE_LIMITS{8192, 8192, 100'000'000, 4'194'304};

// Decodes `bytes` for the texture `name` (still picture fitted to the name's
// bound, and its frames when `animate` and it is a GIF or animated WebP).
// No pixels when it does not decode within the name's limits.
DecodedPictureEvent decode_picture(const std::string& name, std::span<const std::uint8_t> bytes, bool animate,
                                   std::chrono::steady_clock::time_point now);

class PictureDecoder {
 public:
  // Waiting pictures, by count and by bytes; beyond them a picture is refused
  // for now and asked for again by its next draw.
  static constexpr std::size_t MAX_WAITING = 64;
  static constexpr std::size_t MAX_WAITING_BYTES = 32u << 20;

  explicit PictureDecoder(UiEventSink sink);
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // False when the queue is full; the bytes are then dropped.
  bool submit(std::string name, std::vector<std::uint8_t> bytes, bool animate,
              std::chrono::steady_clock::time_point now);

 private:
  struct Job {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool animate = false;
    std::chrono::steady_clock::time_point now;
  };
  void run();

  UiEventSink sink_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::size_t waiting_bytes_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};
