// The engine's one-shot clip slot (soundboard sounds, voice messages, the
// recorder's preview) and the voice-message recorder, which runs the
// microphone through an engine of its own and collects the encoded packets.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"
#include "audio/voice_streams.h"
#include "base/events.h"
#include "platform/audio_host.h"

constexpr float CLIP_MAX_VOLUME = 1.5f;
// 60 s of 20 ms packets: a voice message never holds more.
constexpr std::size_t RECORDING_MAX_PACKETS = 3000;
// The recorder's own queue holds a whole recording: a recording is a file,
// so a busy interface that collects late loses nothing.
constexpr std::size_t RECORDING_QUEUE_PACKETS = RECORDING_MAX_PACKETS;
// Voice messages are recorded at this fixed rate, whatever the call uses.
constexpr std::uint32_t RECORDING_BITRATE = 64'000;

// Which clip plays and how far it has come, in seconds.
struct SoundClipProgress {
  std::string id;
  float position_s = 0;
  float length_s = 0;
};

// Replaces whatever the slot holds; the volume is limited to 0..1.5.
void play_sound_clip(VoiceEngine& engine, std::string id, std::vector<float> samples, float volume);
// None for an empty slot; a clip that has played to its end is removed.
std::optional<SoundClipProgress> sound_clip_progress(VoiceEngine& engine);
void stop_sound_clip(VoiceEngine& engine);

// A running recording. Dropping it closes the microphone and ends the
// recorder's encoder thread.
struct ClipRecorder {
  std::unique_ptr<AudioStream> capture;
  std::vector<std::vector<std::uint8_t>> packets;  // Opus packets without the kind byte
  std::chrono::steady_clock::time_point started;
  SharedVoiceEngine engine;
  CommandReceiver packet_queue;

  ClipRecorder() = default;
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;
  ~ClipRecorder();
};

// Opens the settings' microphone with the user's processing but without the
// gate, push-to-talk or echo cancellation. Null with `error` set on failure,
// with everything opened so far closed again.
std::unique_ptr<ClipRecorder> start_clip_recording(AudioHost& host, const nlohmann::json& settings,
                                                   VoiceErrorPoster post_error, std::string& error);
// Moves the newly encoded packets into the list (never beyond 3000) and
// returns the processed signal's level 0..1.
float collect_clip_packets(ClipRecorder& recorder);
