// The playback side: one stereo sample at a time from every receiver and the
// clip, with fades, per-sender volume and ducking of stream audio; and the
// output callback that plays it at the device's rate and format and hands
// the mono mix to the echo canceller.
#pragma once

#include <array>
#include <cstddef>

#include "audio/audio_queue.h"
#include "audio/voice_engine.h"
#include "platform/audio_host.h"

// What the playback plays, in 10 ms blocks, for the echo canceller.
using FarEndBlock = std::array<float, BLOCK_SAMPLES>;
constexpr std::size_t FAR_END_QUEUE_BLOCKS = 10;

// Mixes one 48 kHz output sample. The engine's main lock must be held.
StereoPair mix_playback_sample(VoiceEngine& engine);

// The output limiter: transparent up to 0.82, then bends towards 0.99.
float soft_clip(float y);

struct PlaybackState {
  SharedVoiceEngine engine;
  unsigned channels = 2;
  double step = 1.0;  // 48 kHz samples per device frame
  double phase = 0.0;
  StereoPair prev, cur;
  FarEndBlock far_end{};
  std::size_t fill = 0;
  SpscSender<FarEndBlock> far_end_tx;
};

PlaybackState new_playback_state(SharedVoiceEngine engine, const AudioStreamConfig& config,
                                 SpscSender<FarEndBlock> far_end_tx);

// The output stream's data callback: fills `frames` interleaved device frames.
void on_playback_data(PlaybackState& state, AudioSampleFormat format, void* data, std::size_t frames);
