// The incoming-call melody on an output stream of its own, and the six
// built-in soundboard sounds; both are synthesised, no sound file is stored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio_host.h"

// The melody plays for this long, then the stream stays open and silent.
constexpr float RINGTONE_SECONDS = 40.0f;
constexpr float RINGTONE_CYCLE_SECONDS = 3.25f;
constexpr std::size_t UI_SOUND_PRESETS = 6;

// One sample of the four-note arpeggio at `t` seconds (0 or more).
float ringtone_sample(float t);

struct RingtoneState {
  unsigned channels = 1;
  std::uint32_t frame = 0;  // saturates
  std::uint32_t rate = 48000;
  float gain = 1.0f;  // 0..1
};

void on_ringtone_data(RingtoneState& state, float* out, std::size_t frames);
void on_ringtone_data(RingtoneState& state, std::int16_t* out, std::size_t frames);
void on_ringtone_data(RingtoneState& state, std::uint16_t* out, std::size_t frames);

struct RingtonePlayer {
  std::unique_ptr<AudioStream> stream;  // none: the call rings without sound
  std::chrono::steady_clock::time_point started;
};

// Opens the settings' output device for the melody; never fails, a device
// that cannot play leaves the stream absent.
RingtonePlayer start_ringtone_stream(AudioHost& host, const nlohmann::json& settings, bool silenced);
RingtonePlayer start_ringtone_stream(const nlohmann::json& settings, bool silenced);

// A built-in sound, mono 48 kHz; presets above 5 give the last one.
std::vector<float> synth_ui_sound(unsigned preset);
