// Clock-explicit forms of the receive operations, so the jitter estimate and
// the speaking window can be driven in deterministic time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/voice_engine.h"

void receive_voice_packet_at(VoiceEngine& engine, std::int64_t sender, std::span<const std::uint8_t> packet,
                             MonoClock::time_point now);
bool is_speaking_at(VoiceEngine& engine, std::int64_t uid, MonoClock::time_point now);

// How many samples to leave out of the start of `mono` (at most `longest`,
// and none below a pitch period) so that what follows the gap resembles what
// the gap started with; 0 when nothing that short may be left out.
std::size_t similar_skip(std::span<const float> mono, std::size_t longest);
// Leaves `skip` pairs out of the start of `pairs`, blending the start into
// what follows the gap; returns the new length (the rest moves forward).
std::size_t skip_with_overlap(std::span<StereoPair> pairs, std::size_t skip);
