// Clock-explicit forms of the receive operations, so the jitter estimate and
// the speaking window can be driven in deterministic time.
#pragma once

#include <cstdint>
#include <span>

#include "audio/voice_engine.h"

void receive_voice_packet_at(VoiceEngine& engine, std::int64_t sender, std::span<const std::uint8_t> packet,
                             MonoClock::time_point now);
bool is_speaking_at(VoiceEngine& engine, std::int64_t uid, MonoClock::time_point now);
