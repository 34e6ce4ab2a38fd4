/*
 * Turns the settings JSON into engine state. The readers never reject a setting: a missing key or
 * wrong type gives the fallback, and numbers are then clamped to their range. apply_voice_settings
 * stores single values in atomics and changes the receive buffering, ducking, receivers and clip
 * under the engine's lock.
 */
#include "audio/voice_engine.h"

#include <algorithm>
#include <limits>

SharedVoiceEngine new_shared_voice_engine() { return std::make_shared<VoiceEngine>(); }

std::int64_t read_setting_int(const nlohmann::json& settings, const char* key, std::int64_t fallback) {
  if (!settings.is_object()) return fallback;
  auto it = settings.find(key);
  if (it == settings.end()) return fallback;
  // Checked first because is_number_integer is also true for unsigned values, and one above the
  // int64 maximum would turn negative. Fractions such as 35.5 match neither test and give the
  // fallback.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fallback;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return fallback;
}

bool read_setting_bool(const nlohmann::json& settings, const char* key, bool fallback) {
  if (!settings.is_object()) return fallback;
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

namespace {

// The lower bound must not be negative, or the cast would wrap to a huge value.
std::uint32_t clamped(const nlohmann::json& s, const char* key, std::int64_t fallback, std::int64_t lo,
                      std::int64_t hi) {
  return static_cast<std::uint32_t>(std::clamp(read_setting_int(s, key, fallback), lo, hi));
}

// "buffer" in ms: under 20 is one frame, otherwise whole frames, at most 5.
std::uint32_t buffer_frames_setting(const nlohmann::json& s) {
  // A marker outside any sensible setting tells a missing key (2 frames) from a small or negative
  // number (1 frame). 70 ms gives 3 frames, 200 ms gives 5.
  constexpr std::int64_t missing = std::numeric_limits<std::int64_t>::min();
  std::int64_t ms = read_setting_int(s, "buffer", missing);
  if (ms == missing) return 2;
  if (ms < 20) return 1;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms / 20, 5));
}

}  // namespace

void apply_voice_settings(VoiceEngine& e, const nlohmann::json& s, bool mute, bool deaf) {
  constexpr auto relaxed = std::memory_order_relaxed;
  bool now_muted = mute ? true : deaf;
  // exchange returns the previous state, so the generation rises only on a real change and not
  // each time settings are applied. Being deaf also mutes.
  if (e.muted.exchange(now_muted) != now_muted) e.device_gen.fetch_add(1);

  e.speech.store(clamped(s, "speech", 0, 0, 95), relaxed);
  // Milliseconds to whole 20 ms frames, rounded down: 120 gives 6, 50 gives 2.
  e.lead_frames.store(clamped(s, "lead", 120, 0, 120) / 20, relaxed);
  e.deafened.store(deaf, relaxed);
  e.noise.store(read_setting_bool(s, "noise", true), relaxed);
  e.strength.store(clamped(s, "strength", 88, 0, 100), relaxed);
  e.highpass.store(read_setting_bool(s, "highpass", true), relaxed);
  e.hum.store(clamped(s, "hum", 0, 0, 60), relaxed);
  e.background.store(clamped(s, "background", 0, 0, 24), relaxed);
  e.max_gain.store(clamped(s, "max_gain", 12, 0, 18), relaxed);
  e.echo.store(read_setting_bool(s, "echo", true), relaxed);
  e.adaptive.store(read_setting_bool(s, "adaptive", true), relaxed);
  e.music.store(read_setting_bool(s, "music", false), relaxed);
  e.hold.store(clamped(s, "hold", 280, 20, 1000), relaxed);
  e.kbps.store(clamped(s, "kbps", 96, 32, 160), relaxed);

  {
    // Held only for this block and released before set_stream_volume is called.
    std::lock_guard held(e.lock);
    e.buffer_frames = buffer_frames_setting(s);
    e.auto_buffer = read_setting_bool(s, "auto_buffer", true);
    e.duck = static_cast<float>(clamped(s, "duck", 0, 0, 100)) / 100.0f;
    // Drops what is being received or played; turning deaf off again does not bring the clip back.
    if (deaf) {
      e.receivers.clear();
      e.clip.reset();
    }
  }

  set_stream_volume(e, static_cast<float>(clamped(s, "stream_volume", 90, 0, 200)) / 100.0f);

  e.auto_gain.store(read_setting_bool(s, "auto", true), relaxed);
  e.gain.store(clamped(s, "gain", 100, 0, 200), relaxed);
  e.volume.store(clamped(s, "volume", 100, 0, 200), relaxed);
  e.gate.store(clamped(s, "gate", 4, 0, 50), relaxed);
  // The clamp keeps the index within 0 to 6, so PTT_KEYS needs at least seven entries.
  e.ptt_vk.store(PTT_KEYS[clamped(s, "ptt_key", 0, 0, 6)].vk, relaxed);
  e.ptt.store(read_setting_bool(s, "ptt", false), relaxed);
}
