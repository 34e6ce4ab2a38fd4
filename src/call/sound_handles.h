// What the record's sound handles hold: the playback-only output, the
// running voice-message recording and the incoming-call melody.
#pragma once

#include <chrono>
#include <memory>

#include "audio/ringtone.h"
#include "audio/sound_clips.h"
#include "audio/voice_streams.h"

// Headphones with an engine of their own, for sounds played outside a call.
struct SoundOutput {
  std::unique_ptr<VoiceStreams> voice;
};

struct VoiceRecording {
  std::unique_ptr<ClipRecorder> recorder;
  std::chrono::steady_clock::time_point started;  // on the record's clock
};

struct RingtoneStream {
  RingtonePlayer player;
  std::chrono::steady_clock::time_point started;  // on the record's clock
};
