// Random input from the network and the settings file: nothing crashes,
// nothing grows beyond its room, the output stays finite and bounded.
#include <gtest/gtest.h>

#include <random>

#include "audio/mixer.h"
#include "audio/receive_buffers.h"
#include "audio_test_support.h"

using namespace audio_test;
using nlohmann::json;

TEST(Robustness, RandomPacketsFromRandomSendersNeverBreakPlayback) {
  // A fixed seed repeats the same run, so a failure can be reproduced.
  std::mt19937 rng(2024);
  auto e = active_engine();
  set_watched_stream(*e, 3);
  // There is room for one block and nothing here reads rx, so playback cannot rely on blocks being
  // taken out.
  auto [tx, rx] = make_spsc_queue<FarEndBlock>(1);
  PlaybackState out = new_playback_state(e, {44100, 2, AudioSampleFormat::s16}, std::move(tx));
  TestEncoder mono, stereo(2);
  std::vector<std::int16_t> buffer(441 * 2);
  // Kinds 0 and 1 are real mono and stereo packets; 2 to 4 are random bytes, possibly none at all.
  // Sender 0 and negative ids are drawn too.
  std::uniform_int_distribution<int> sender(-5, 5), length(0, 1500), byte(0, 255), kind(0, 4);
  auto now = MonoClock::now();
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> packet;
    switch (kind(rng)) {
      case 0:
        packet = mono.encode(tone(960, 200 + round % 300, 0.5f, round * 960));
        break;
      case 1:
        packet = stereo.encode(tone(960, 300, 0.9f, round * 960, 2));
        break;
      default:
        packet.resize(length(rng));
        for (auto& b : packet) b = static_cast<std::uint8_t>(byte(rng));
    }
    std::int64_t id = sender(rng);
    // The smallest 64-bit id has no positive counterpart, so flipping its sign would overflow.
    if (round % 97 == 0) id = std::numeric_limits<std::int64_t>::min();
    now += std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(rng));
    receive_voice_packet_at(*e, id, packet, now);
    // Time moves on about 20 ms a round, but only 10 ms is played every third round, so far more
    // arrives than is read and the queue limit matters.
    if (round % 3 == 0) {
      on_playback_data(out, AudioSampleFormat::s16, buffer.data(), 441);
      std::lock_guard held(e->lock);
      for (auto& [key, r] : e->receivers) {
        ASSERT_LE(r.queue.size(), RECEIVER_QUEUE_PAIRS);
        // Positive ids may have a receiver; among negative keys only -3, the watched stream, may.
        // Sender 0 must leave none.
        ASSERT_TRUE(key > 0 || key == -3) << key;
      }
    }
  }
  SUCCEED();
}

TEST(Robustness, AnyValueForAnyVoiceKeyGivesSettingsInTheirRanges) {
  std::mt19937 rng(5);
  const char* keys[] = {"speech",      "lead", "noise",         "strength", "highpass", "hum",    "background",
                        "max_gain",    "echo", "adaptive",      "music",    "hold",     "kbps",   "buffer",
                        "auto_buffer", "duck", "stream_volume", "auto",     "gain",     "volume", "gate",
                        "ptt_key",     "ptt"};
  std::vector<json> values = {nullptr,
                              true,
                              false,
                              0,
                              -1,
                              1,
                              59,
                              1000000,
                              -9223372036854775807LL - 1,
                              9223372036854775807LL,
                              18446744073709551615ULL,
                              0.5,
                              -0.0,
                              1e300,
                              "12",
                              json::array({1}),
                              json::object({{"a", 1}})};
  // One engine serves all rounds, so new settings also land on values left by earlier ones.
  auto e = new_shared_voice_engine();
  for (int round = 0; round < 2000; ++round) {
    json s = json::object();
    for (const char* k : keys)
      if (rng() % 2) s[k] = values[rng() % values.size()];
    apply_voice_settings(*e, s, rng() % 2, rng() % 2);
    ASSERT_LE(e->speech.load(), 95u);
    ASSERT_LE(e->lead_frames.load(), 6u);
    ASSERT_LE(e->strength.load(), 100u);
    ASSERT_LE(e->hum.load(), 60u);
    ASSERT_LE(e->background.load(), 24u);
    ASSERT_LE(e->max_gain.load(), 18u);
    ASSERT_GE(e->hold.load(), 20u);
    ASSERT_LE(e->hold.load(), 1000u);
    ASSERT_GE(e->kbps.load(), 32u);
    ASSERT_LE(e->kbps.load(), 160u);
    ASSERT_LE(e->gain.load(), 200u);
    ASSERT_LE(e->volume.load(), 200u);
    ASSERT_LE(e->gate.load(), 50u);
    // The fields below are read under the lock, unlike those above, which are read with load().
    std::lock_guard held(e->lock);
    ASSERT_GE(e->buffer_frames, 1u);
    ASSERT_LE(e->buffer_frames, 5u);
    // A NaN fails any such comparison, so these bounds rule it out as well.
    ASSERT_GE(e->duck, 0.0f);
    ASSERT_LE(e->duck, 1.0f);
    ASSERT_GE(e->stream_volume, 0.0f);
    ASSERT_LE(e->stream_volume, 2.0f);
  }
}

TEST(Robustness, ANonFiniteVolumeIsSilenceRatherThanNoise) {
  auto e = active_engine();
  // Ordered comparisons with NaN are false, so a plain std::clamp would let it through, and a NaN
  // factor turns every sample it multiplies into NaN. The setters must store 0 instead; at(5)
  // would throw if no entry had been kept.
  set_person_volume(*e, 5, NAN);
  set_stream_volume(*e, NAN);
  std::lock_guard held(e->lock);
  EXPECT_EQ(e->person_volumes.at(5), 0.0f);
  EXPECT_EQ(e->stream_volume, 0.0f);
}
