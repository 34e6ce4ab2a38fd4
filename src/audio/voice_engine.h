// The voice state shared by the interface, the encoder thread, the network
// thread and the playback callback. Every user takes the lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

struct VoiceEngine {
  std::mutex lock;
  float input_gain = 1.0f;
  float output_gain = 1.0f;
  int buffer_frames = 2;
  std::map<std::int64_t, float> person_gains;  // user id -> playback gain, 1.0 when absent
};

using SharedVoiceEngine = std::shared_ptr<VoiceEngine>;

SharedVoiceEngine new_shared_voice_engine();
void set_person_volume(VoiceEngine& engine, std::int64_t uid, float gain);

// Media frames of kind 1 (voice) and 3 (stream audio), called on the network
// thread. `sender` is the key the frame is filed under (negated for kind 3).
void receive_voice_frame(VoiceEngine& engine, std::uint8_t kind, std::int64_t sender,
                         std::span<const std::uint8_t> payload);
