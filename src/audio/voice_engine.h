// The voice state shared by the interface, the encoder thread "opus-input",
// the network thread and the playback callback. Receivers, volumes, ducking
// and the clip slot sit behind the main lock; meters, flags and settings
// mirrors are atomics read without it; calibration levels have a lock of
// their own that is never held together with the main one.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_receiver.h"
#include "base/events.h"

constexpr std::uint32_t SAMPLE_RATE = 48000;
constexpr std::size_t FRAME_SAMPLES = 960;  // 20 ms at 48 kHz, the unit of capture and Opus
constexpr std::size_t BLOCK_SAMPLES = 480;  // 10 ms, the unit of the echo canceller and suppressor
// At most this many senders are decoded at once (about 120 KB each); voice
// from anyone beyond them is dropped until a receiver is let go.
constexpr std::size_t MAX_VOICE_RECEIVERS = 128;

// One 20 ms frame of microphone signal on its way to the encoder, stamped
// with the capture path's generation so frames cut before a mute toggle are
// recognised and dropped.
struct AudioFrame {
  std::array<float, FRAME_SAMPLES> samples{};
  std::uint32_t device_gen = 0;
};

struct PttKey {
  const char* label;
  std::uint32_t vk;  // the virtual-key code the setting "ptt_key" stands for
};
inline constexpr std::array<PttKey, 7> PTT_KEYS{{
    {"Правый Ctrl", 163},
    {"Правый Alt", 165},
    {"Левый Ctrl", 162},
    {"F8", 119},
    {"F9", 120},
    {"Мышь 4", 5},
    {"Мышь 5", 6},
}};

// The one-shot sound that plays over the voice mix (a voice message, a sound
// from the board, a preview). Its length is the number of samples.
struct SoundClip {
  std::string id;
  std::vector<float> samples;  // mono 48 kHz
  std::size_t position = 0;
  float volume = 1.0f;
};

struct VoiceEngine {
  // Calibration levels: only while a noise-floor measurement runs.
  std::mutex calibration_lock;
  std::optional<std::vector<float>> calibration_levels;

  // Decoding lock and what it guards. A packet is decoded under this lock
  // alone and its samples handed over under the main lock, which the playback
  // callback holds for a whole buffer: a slow decode never stalls playback.
  // Never taken while the main lock is held.
  std::mutex decode_lock;
  std::map<std::int64_t, VoiceDecoder> decoders;

  // Main lock and what it guards.
  std::mutex lock;
  std::optional<SoundClip> clip;
  std::map<std::int64_t, VoiceReceiver> receivers;  // -u is user u's stream audio
  // The people of the call's room, as the interface last handed them: only
  // they get a receiver. None until the first hand-over (engines of tests
  // and tools), when the cap alone bounds the map.
  std::optional<std::set<std::int64_t>> call_members;
  std::map<std::int64_t, float> person_volumes;
  std::uint32_t buffer_frames = 2;  // 1..5
  std::int64_t watched_stream = 0;
  float stream_volume = 1.0f;
  float duck = 0.0f;         // 0..1
  float stream_gain = 1.0f;  // what the mixer applies to stream audio right now
  std::uint32_t duck_hold = 0;
  bool auto_buffer = false;

  // Outside any lock.
  std::atomic<std::uint32_t> session_gen{0};
  std::atomic<std::uint32_t> device_gen{0};
  std::atomic<bool> active{false};
  std::atomic<bool> muted{false};
  std::atomic<bool> deafened{false};
  std::atomic<bool> transmitting{false};
  std::atomic<std::uint32_t> input_level{0};
  std::atomic<std::uint32_t> gate_level{0};
  std::atomic<std::uint32_t> output_level{0};
  std::atomic<std::uint32_t> speech_level{0};
  std::atomic<std::uint32_t> speech{0};
  std::atomic<std::uint32_t> lead_frames{0};
  std::atomic<std::uint32_t> strength{0};
  std::atomic<std::uint32_t> hum{0};
  std::atomic<std::uint32_t> background{0};
  std::atomic<std::uint32_t> max_gain{0};
  std::atomic<std::uint32_t> hold{0};
  std::atomic<std::uint32_t> kbps{0};
  std::atomic<std::uint32_t> gain{0};
  std::atomic<std::uint32_t> volume{0};
  std::atomic<std::uint32_t> gate{0};
  std::atomic<std::uint32_t> ptt_vk{0};
  std::atomic<bool> noise{false};
  std::atomic<bool> highpass{false};
  std::atomic<bool> echo{false};
  std::atomic<bool> adaptive{false};
  std::atomic<bool> music{false};
  std::atomic<bool> auto_gain{false};  // the setting "auto"
  std::atomic<bool> ptt{false};

  // Asks whether a push-to-talk key is held. Filled by the application before
  // voice starts and not changed while an encoder thread runs; without it the
  // key counts as released.
  std::function<bool(std::uint32_t vk)> ptt_key_down;
};

using SharedVoiceEngine = std::shared_ptr<VoiceEngine>;

SharedVoiceEngine new_shared_voice_engine();

// Copies the voice keys of the settings document into the engine; the encoder
// and the playback follow them from their next frame. A mute change moves the
// capture generation on, deafening clears the receivers and the clip.
void apply_voice_settings(VoiceEngine& engine, const nlohmann::json& settings, bool mute, bool deaf);
inline void apply_voice_settings(const SharedVoiceEngine& engine, const nlohmann::json& settings, bool mute = false,
                                 bool deaf = false) {
  if (engine) apply_voice_settings(*engine, settings, mute, deaf);
}

// Lenient readers of settings values: an integer counts only when it is a
// JSON integer that fits a signed 64-bit value, a flag only when it is JSON
// true or false, anything else gives the default.
std::int64_t read_setting_int(const nlohmann::json& settings, const char* key, std::int64_t fallback);
bool read_setting_bool(const nlohmann::json& settings, const char* key, bool fallback);

// ---- Receive side (receivers, volumes, statistics) ----

// A received Opus packet of one sender: a positive key is a person's voice,
// a negative key -u the stream audio of user u.
void receive_voice_packet(VoiceEngine& engine, std::int64_t sender, std::span<const std::uint8_t> packet);
// Media frames of kind 1 (voice) and 3 (stream audio) from the network thread;
// `sender` is the key the frame is filed under (negated for kind 3).
void receive_voice_frame(VoiceEngine& engine, std::uint8_t kind, std::int64_t sender,
                         std::span<const std::uint8_t> payload);
// The network's sink of voice frames into `engine`; empty for no engine.
VoiceFrameSink voice_frame_sink(SharedVoiceEngine engine);
// The same for an engine that outlives the sink.
VoiceFrameSink voice_frame_sink(VoiceEngine& engine);

void set_stream_volume(VoiceEngine& engine, float gain);
void set_person_volume(VoiceEngine& engine, std::int64_t uid, float gain);
void set_watched_stream(VoiceEngine& engine, std::int64_t uid);
// Keeps the receivers of `uids` (and their stream audio) and lets only them
// have one from now on.
void retain_receivers(VoiceEngine& engine, const std::set<std::int64_t>& uids);
// The microphone test's own packets, looped back under the key 1 whoever is
// in the call.
void receive_own_voice_packet(VoiceEngine& engine, std::span<const std::uint8_t> packet);

struct VoiceStats {
  std::uint32_t buffered_ms = 0;
  std::uint32_t pauses = 0;
  std::uint32_t drops = 0;
};
VoiceStats voice_stats(VoiceEngine& engine);
bool is_speaking(VoiceEngine& engine, std::int64_t uid);

// Ends the session: the encoder thread stops at its next frame, every
// receiver and the clip go, the send meters fall to zero.
void stop_voice(VoiceEngine& engine);

// The target depth in frames of a receiver, from the settings and its
// jitter estimate.
std::uint32_t target_buffer_frames(std::uint32_t buffer_frames, bool auto_buffer, bool stream_audio, float jitter_ms);
