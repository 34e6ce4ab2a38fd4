/*
 * Builds sound from sums of decaying sine notes, in two ways. For an incoming call,
 * start_ringtone_stream opens an output device and hands it a callback that matches its sample
 * format; each callback runs fill, which takes one value per frame from ring_value and converts
 * it. The callback owns the shared RingtoneState, whose frame counter is the melody's only clock.
 * The soundboard sounds are instead rendered whole into a buffer by synth_ui_sound.
 */
#include "audio/ringtone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio/voice_streams.h"

namespace {

struct Note {
  float start;
  float frequency;
};
// Start times in seconds within a cycle. The notes overlap: all four sound between 0.51 and 0.74,
// the last ends at 1.25, and the rest of the 3.25 s cycle is silent.
constexpr std::array<Note, 4> RING_NOTES{{{0.0f, 493.88f}, {0.14f, 622.25f}, {0.31f, 739.99f}, {0.51f, 987.77f}}};
constexpr float NOTE_LENGTH = 0.74f;

// Seconds between note starts, and the notes in order. A frequency of 0 is a rest, because its
// sines are all zero: the third preset is two 880 Hz beeps 0.22 s apart.
struct UiSoundPreset {
  float spacing;
  std::vector<float> frequencies;
};
const std::array<UiSoundPreset, UI_SOUND_PRESETS>& ui_presets() {
  static const std::array<UiSoundPreset, UI_SOUND_PRESETS> presets{{
      {0.16f, {392.0f, 493.88f, 587.33f}},
      {0.16f, {523.25f, 659.26f, 783.99f, 1046.5f}},
      {0.11f, {880.0f, 0.0f, 880.0f}},
      {0.16f, {392.0f, 311.13f, 261.63f, 196.0f}},
      {0.16f, {220.0f, 440.0f, 659.26f, 440.0f}},
      {0.16f, {349.23f, 440.0f, 523.25f, 698.46f, 523.25f, 440.0f}},
  }};
  return presets;
}

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Needs a rate above 0, which start_ringtone_stream ensures. The counter stops at its maximum
// because wrapping to 0 would start the melody again, at 48 kHz after about 25 hours.
float ring_value(RingtoneState& st) {
  float t = static_cast<float>(st.frame) / static_cast<float>(st.rate);
  float v = t < RINGTONE_SECONDS ? ringtone_sample(t) * st.gain : 0.0f;
  if (st.frame < std::numeric_limits<std::uint32_t>::max()) ++st.frame;
  return v;
}

std::int16_t to_s16(float v) {
  // Full scale is uneven: -1.0 gives -32768, but 1.0 would give 32768, which does not fit, so it
  // is held at 32767.
  float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(std::trunc(scaled));
}

template <class Sample, class Convert>
void fill(RingtoneState& st, Sample* out, std::size_t frames, Convert convert) {
  const unsigned channels = std::max(st.channels, 1u);
  for (std::size_t f = 0; f < frames; ++f) {
    // The clock advances once per frame, not per channel, so the pitch does not depend on the
    // channel count. In stereo, frame 3 fills out[6] and out[7] with the same value.
    Sample s = convert(ring_value(st));
    for (unsigned c = 0; c < channels; ++c) out[f * channels + c] = s;
  }
}

std::string text_setting(const nlohmann::json& settings, const char* key) {
  auto it = settings.find(key);
  // The type check comes first because get would throw on a value that is not a string.
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

float ringtone_sample(float x) {
  // Negative times count as 0, later ones wrap into the cycle: 3.5 becomes 0.25, where the first
  // two notes sound.
  const float tau = std::fmod(std::max(x, 0.0f), RINGTONE_CYCLE_SECONDS);
  float sum = 0.0f;
  for (const Note& note : RING_NOTES) {
    const float t = tau - note.start;
    if (t < 0.0f || t >= NOTE_LENGTH) continue;
    const float theta = TWO_PI * note.frequency * t;
    // The attack reaches full level after about 16 ms and the release fades the last 67 ms to
    // zero, so a note starts and stops without a click. The overtone at 2.01 instead of 2 times
    // the pitch beats slowly against the true octave. Four notes at their peak add up to at most
    // 0.44, well below clipping.
    sum += 0.095f * std::min(62.0f * t, 1.0f) * std::exp(-5.5f * t) * std::min(15.0f * (NOTE_LENGTH - t), 1.0f) *
           (std::sin(theta) + 0.16f * std::sin(2.01f * theta));
  }
  return sum;
}

void on_ringtone_data(RingtoneState& st, float* out, std::size_t frames) {
  fill(st, out, frames, [](float v) { return v; });
}
void on_ringtone_data(RingtoneState& st, std::int16_t* out, std::size_t frames) { fill(st, out, frames, to_s16); }
void on_ringtone_data(RingtoneState& st, std::uint16_t* out, std::size_t frames) {
  // Unsigned samples have their silence at 32768: -32768 maps to 0 and 32767 to 65535. The sum is
  // done in int so that it cannot overflow.
  fill(st, out, frames, [](float v) { return static_cast<std::uint16_t>(static_cast<int>(to_s16(v)) + 32768); });
}

RingtonePlayer start_ringtone_stream(AudioHost& host, const nlohmann::json& settings, bool silenced) {
  RingtonePlayer player;
  // Set before the early returns, so a player without a stream still has its start time.
  player.started = std::chrono::steady_clock::now();
  const nlohmann::json& s = settings.is_object() ? settings : nlohmann::json::object();
  if (silenced) return player;
  // Only an explicit false turns the sound off; a missing or non-boolean value rings.
  if (auto it = s.find("ring_sound"); it != s.end() && it->is_boolean() && !it->get<bool>()) return player;
  const std::int64_t volume = read_setting_int(s, "volume", 100);
  if (auto it = s.find("volume"); it != s.end() && it->is_number_integer() && volume == 0) return player;

  std::string error;
  auto device = find_audio_device(host, AudioDirection::playback, text_setting(s, "output"), error);
  if (!device) return player;
  AudioStreamConfig config;
  if (!host.default_config(*device, config, error)) return player;
  auto state = std::make_shared<RingtoneState>();
  state->channels = static_cast<unsigned>(std::max(config.channels, 1));
  // ring_value divides by this rate, so an unusable one becomes 1.
  state->rate = config.sample_rate > 0 ? static_cast<std::uint32_t>(config.sample_rate) : 1u;
  state->gain = static_cast<float>(std::clamp<std::int64_t>(volume, 0, 100)) / 100.0f;

  AudioDataCallback callback;
  // The callback gets an untyped pointer, so the cast must match the format the stream is opened
  // with. Each lambda holds its own reference to the state, which therefore outlives this
  // function.
  switch (config.format) {
    case AudioSampleFormat::f32:
      callback = [state](void* data, std::size_t frames) {
        on_ringtone_data(*state, static_cast<float*>(data), frames);
      };
      break;
    case AudioSampleFormat::s16:
      callback = [state](void* data, std::size_t frames) {
        on_ringtone_data(*state, static_cast<std::int16_t*>(data), frames);
      };
      break;
    case AudioSampleFormat::u16:
      callback = [state](void* data, std::size_t frames) {
        on_ringtone_data(*state, static_cast<std::uint16_t*>(data), frames);
      };
      break;
    case AudioSampleFormat::other:
      return player;  // "Недоступен формат аудио": the call rings without sound
  }
  // A device error of the running melody only silences it.
  auto stream = host.open_stream(
      *device, config, std::move(callback), [](const std::string&) {}, error);
  // A non-empty text from play means failure; the local stream is then destroyed and the player
  // goes back without one.
  if (!stream || !stream->play().empty()) return player;
  player.stream = std::move(stream);
  return player;
}

RingtonePlayer start_ringtone_stream(const nlohmann::json& settings, bool silenced) {
  return start_ringtone_stream(system_audio_host(), settings, silenced);
}

std::vector<float> synth_ui_sound(unsigned preset) {
  const UiSoundPreset& p = ui_presets()[std::min<std::size_t>(preset, UI_SOUND_PRESETS - 1)];
  const float n = static_cast<float>(p.frequencies.size());
  // The extra 0.24 s lets the last note fade: with spacing 0.16 it has 0.40 s, by which time it is
  // down to about 0.6 % of its level. Three such notes take 0.72 s.
  const auto length = static_cast<std::size_t>((n * p.spacing + 0.24f) * 48000.0f);
  std::vector<float> out(length, 0.0f);
  for (std::size_t k = 0; k < p.frequencies.size(); ++k) {
    const float f = p.frequencies[k];
    const auto start = static_cast<std::size_t>(static_cast<float>(k) * p.spacing * 48000.0f);
    // Each note runs to the end of the buffer and is added to the tails of the earlier ones,
    // rising over 4 ms to avoid a click.
    for (std::size_t j = start; j < length; ++j) {
      const float t = static_cast<float>(j - start) / 48000.0f;
      out[j] += std::exp(-13.0f * t) * std::min(250.0f * t, 1.0f) * 0.18f *
                (std::sin(TWO_PI * f * t) + 0.16f * std::sin(2.0f * TWO_PI * f * t));
    }
  }
  return out;
}
