/*
 * Checks how a JSON settings document becomes the fields of a voice engine. The helper builds a
 * new engine for each document, applies the settings unmuted and undeafened, and copies the result
 * into a plain struct, so no case sees values left by another. The mute and deafen tests keep one
 * engine instead, because they check what a call does to state that was there before it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"

using nlohmann::json;

namespace {

// A copy of the engine's settings as plain values, so expectations can run after the engine is
// gone. It is filled by position: the member order here must match the initializer in apply, or
// values land in the wrong fields without an error where the types agree.
struct Applied {
  std::uint32_t speech, lead, strength, hum, background, max_gain, hold, kbps, gain, volume, gate, ptt_vk;
  bool noise, highpass, echo, adaptive, music, auto_gain, ptt, auto_buffer;
  std::uint32_t buffer_frames;
  float duck, stream_volume;
};

Applied apply(const json& settings) {
  auto e = new_shared_voice_engine();
  apply_voice_settings(*e, settings, false, false);
  // The lock is taken after the settings call has returned and covers the copying; the returned
  // struct is complete before the guard lets go.
  std::lock_guard held(e->lock);
  return {e->speech, e->lead_frames, e->strength,      e->hum,      e->background,   e->max_gain,
          e->hold,   e->kbps,        e->gain,          e->volume,   e->gate,         e->ptt_vk,
          e->noise,  e->highpass,    e->echo,          e->adaptive, e->music,        e->auto_gain,
          e->ptt,    e->auto_buffer, e->buffer_frames, e->duck,     e->stream_volume};
}

}  // namespace

TEST(VoiceSettings, AnEmptyDocumentGivesTheDefaultVoice) {
  Applied a = apply(json::object());
  EXPECT_EQ(a.speech, 0u);
  EXPECT_EQ(a.lead, 6u);
  EXPECT_TRUE(a.noise && a.highpass && a.echo && a.adaptive && a.auto_gain && a.auto_buffer);
  EXPECT_FALSE(a.music || a.ptt);
  EXPECT_EQ(a.strength, 88u);
  EXPECT_EQ(a.hum, 0u);
  EXPECT_EQ(a.background, 0u);
  EXPECT_EQ(a.max_gain, 12u);
  EXPECT_EQ(a.hold, 280u);
  EXPECT_EQ(a.kbps, 96u);
  EXPECT_EQ(a.buffer_frames, 2u);
  EXPECT_FLOAT_EQ(a.duck, 0.0f);
  EXPECT_FLOAT_EQ(a.stream_volume, 0.9f);
  EXPECT_EQ(a.gain, 100u);
  EXPECT_EQ(a.volume, 100u);
  EXPECT_EQ(a.gate, 4u);
  EXPECT_EQ(a.ptt_vk, 163u);
}

// Three rules are mixed here. A whole number outside the range goes to the nearest bound, a value
// of the wrong type gives the default, and lead and buffer are divided down into steps of 20: lead
// 119 gives 5, buffer 55 gives 2. The text "60" would give 3 if it were parsed, so 2 shows the
// default. The ptt_key value is translated, not stored: 3 becomes 119.
TEST(VoiceSettings, OutOfRangeAndMistypedValuesAreClampedOrIgnored) {
  struct Case {
    json settings;
    std::function<std::uint32_t(const Applied&)> field;
    std::uint32_t expected;
  };
  auto lead = [](const Applied& a) { return a.lead; };
  auto buffer = [](const Applied& a) { return a.buffer_frames; };
  auto kbps = [](const Applied& a) { return a.kbps; };
  auto hold = [](const Applied& a) { return a.hold; };
  auto ptt = [](const Applied& a) { return a.ptt_vk; };
  // Widened to an integer so that a boolean field fits the same table as the numbers.
  auto noise = [](const Applied& a) { return std::uint32_t(a.noise); };
  auto gate = [](const Applied& a) { return a.gate; };
  auto speech = [](const Applied& a) { return a.speech; };
  const Case cases[] = {
      {{{"lead", 19}}, lead, 0},
      {{{"lead", 20}}, lead, 1},
      {{{"lead", 119}}, lead, 5},
      {{{"lead", 500}}, lead, 6},
      {{{"lead", -40}}, lead, 0},
      {{{"buffer", 0}}, buffer, 1},
      {{{"buffer", -5}}, buffer, 1},
      {{{"buffer", 10}}, buffer, 1},
      {{{"buffer", 55}}, buffer, 2},
      {{{"buffer", 59}}, buffer, 2},
      {{{"buffer", 100}}, buffer, 5},
      {{{"buffer", 1000}}, buffer, 5},
      {{{"buffer", 40.0}}, buffer, 2},
      {{{"buffer", "60"}}, buffer, 2},
      {{{"kbps", 10}}, kbps, 32},
      {{{"kbps", 500}}, kbps, 160},
      {{{"kbps", 18446744073709551615ull}}, kbps, 96},  // beyond int64: default
      {{{"kbps", 9223372036854775807ll}}, kbps, 160},
      {{{"hold", 5}}, hold, 20},
      {{{"ptt_key", -1}}, ptt, 163},
      {{{"ptt_key", 3}}, ptt, 119},
      {{{"ptt_key", 9}}, ptt, 6},
      {{{"noise", "false"}}, noise, 1},
      {{{"noise", 0}}, noise, 1},
      {{{"noise", false}}, noise, 0},
      {{{"gate", 51}}, gate, 50},
      {{{"gate", 2.5}}, gate, 4},
      {{{"speech", 99}}, speech, 95},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field(apply(c.settings)), c.expected) << c.settings.dump();
  }
}

// Both settings are percentages with their own upper bound: 30 becomes 0.3, a duck of 130 stops at
// 1.0, and a stream volume of 250 stops at 2.0. Negative input gives 0.
TEST(VoiceSettings, DuckAndStreamVolumeAreFractions) {
  Applied a = apply({{"duck", 30}, {"stream_volume", 250}});
  EXPECT_FLOAT_EQ(a.duck, 0.3f);
  EXPECT_FLOAT_EQ(a.stream_volume, 2.0f);
  Applied b = apply({{"duck", 130}, {"stream_volume", -3}});
  EXPECT_FLOAT_EQ(b.duck, 1.0f);
  EXPECT_FLOAT_EQ(b.stream_volume, 0.0f);
}

TEST(VoiceSettings, OnlyARealMuteChangeMovesTheCaptureGeneration) {
  auto e = new_shared_voice_engine();
  json s = json::object();
  apply_voice_settings(*e, s, true, false);
  EXPECT_EQ(e->device_gen.load(), 1u);
  apply_voice_settings(*e, s, true, false);
  EXPECT_EQ(e->device_gen.load(), 1u);
  apply_voice_settings(*e, s, false, true);  // deafened still counts as muted
  EXPECT_TRUE(e->muted.load());
  EXPECT_EQ(e->device_gen.load(), 1u);
  apply_voice_settings(*e, s, false, false);
  EXPECT_FALSE(e->muted.load());
  EXPECT_EQ(e->device_gen.load(), 2u);
}

TEST(VoiceSettings, DeafeningSilencesReceiversAndTheClipAtOnce) {
  auto e = new_shared_voice_engine();
  {
    // This guard ends with its block, so the lock is free again when the settings are applied.
    std::lock_guard held(e->lock);
    e->receivers.emplace(5, VoiceReceiver{});
    e->clip = SoundClip{"fx", std::vector<float>(100, 0.5f)};
  }
  apply_voice_settings(*e, json::object(), false, true);
  std::lock_guard held(e->lock);
  EXPECT_TRUE(e->receivers.empty());
  EXPECT_FALSE(e->clip.has_value());
  EXPECT_TRUE(e->deafened.load());
}

// An array has no keys to look up, so it acts like an empty object and does not fail.
TEST(VoiceSettings, ANonObjectDocumentGivesDefaults) {
  Applied a = apply(json::array({1, 2}));
  EXPECT_EQ(a.kbps, 96u);
  EXPECT_EQ(a.buffer_frames, 2u);
}
