// The loopback service's part in screen sharing and camera video: the share
// and camera flags of each person's voice state (echoed in "online"), who
// watches whose screen ("watch" -> "viewers" and "video_key" to the sharer),
// who receives whose camera ("cameras" -> "camera_viewers" and
// "camera_key"), which video frames go to whom (screen video only to its
// watchers, camera video only to its subscribers), and a record of every
// video frame relayed, kept only when a test turns the record on.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_record.h"

// One video frame the service passed on, as it left the service (kind, the
// sender's id, then the chunk after its kind byte).
struct RelayedVideo {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string data;
  std::chrono::steady_clock::time_point at;  // when the service passed it on
};

class ShareRelay {
 public:
  using Delivery = std::vector<std::pair<std::int64_t, nlohmann::json>>;  // (user, message)

  // A "voice" request: its share, camera, paused and quiet flags; a sharer
  // someone watches is told its viewers again.
  Delivery note_voice(std::int64_t user, const nlohmann::json& request);
  // Adds the person's flags to their entry of "online".
  void add_presence(std::int64_t user, nlohmann::json& person) const;
  // "watch" and "cameras"; what the service sends in answer.
  Delivery handle(std::int64_t user, std::string_view type, const nlohmann::json& request);
  // The user's last connection went: they watch nothing and receive no camera.
  Delivery forget(std::int64_t user);
  // Whether a video frame of `kind` from `from` is for `to`.
  bool relays_to(std::uint8_t kind, std::int64_t from, std::int64_t to) const;
  // The record of relayed frames: off until limits are set.
  void set_record(RecordLimits limits);
  bool recording() const;
  void record(std::int64_t from, std::int64_t to, const std::string& data);
  std::vector<RelayedVideo> relayed() const;

 private:
  struct Flags {
    bool share = false, camera = false, paused = false, quiet = false;
  };
  Delivery viewers_of(const std::set<std::int64_t>& sharers) const;
  Delivery camera_counts(const std::set<std::int64_t>& owners) const;
  mutable std::mutex lock_;
  std::map<std::int64_t, Flags> flags_;
  std::map<std::int64_t, std::set<std::int64_t>> watching_;  // watcher -> sharers
  std::map<std::int64_t, std::set<std::int64_t>> cameras_;   // subscriber -> camera owners
  BoundedRecord<RelayedVideo> relayed_;
};
