// The soundboard of the loopback service: the sounds of each space, who may
// add, drop and play them, and what a play sends to the call.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_model.h"

struct ServiceSound {
  std::int64_t id = 0;
  std::int64_t space = 0;
  std::string name;
  std::string data;  // the Ogg Opus file in Base64, as it was sent
};

struct ServiceSoundboard {
  // A name is at most this many characters; a space keeps at most this many sounds.
  static constexpr std::size_t NAME_MAX_CHARS = 22;
  static constexpr std::size_t SPACE_MAX_SOUNDS = 24;
  static constexpr std::size_t DATA_MAX_CHARS = 2'000'000;
  // A person plays at most one sound in this time.
  static constexpr std::chrono::seconds PLAY_INTERVAL{3};

  std::vector<ServiceSound> sounds;
  std::int64_t next_id = 1;
  std::map<std::int64_t, std::chrono::steady_clock::time_point> last_play;

  // The "sounds" list of the state every member sees.
  nlohmann::json records() const;
  // The error text when the sound is refused, nothing when it was added.
  std::optional<std::string> add(const ServiceModel& model, std::int64_t uid, const nlohmann::json& request);
  std::optional<std::string> drop(const ServiceModel& model, std::int64_t uid, const nlohmann::json& request);
  // The "sound" message for the people in the voice room `voice_room` of
  // `uid`, or nothing when the play is refused (not in that room, too soon,
  // unknown sound).
  std::optional<nlohmann::json> play(const ServiceModel& model, std::int64_t uid, std::int64_t voice_room,
                                     const nlohmann::json& request, std::chrono::steady_clock::time_point now);
};
