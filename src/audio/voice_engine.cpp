#include "audio/voice_engine.h"

SharedVoiceEngine new_shared_voice_engine() { return std::make_shared<VoiceEngine>(); }

void set_person_volume(VoiceEngine& engine, std::int64_t uid, float gain) {
  std::lock_guard held(engine.lock);
  engine.person_gains[uid] = gain;
}

void receive_voice_frame(VoiceEngine& engine, std::uint8_t kind, std::int64_t sender,
                         std::span<const std::uint8_t> payload) {}
