/*
 * Checks a synthesised ringtone, its playback through a fake audio host and the preset interface
 * sounds. ringtone_sample gives the melody as a function of time alone; it is checked by itself
 * first and then serves as the reference for what the stream writes. Stream tests add an output
 * device, start the player from JSON settings and pull blocks with feed. Position is a frame
 * counter divided by the sample rate, so each block fed moves the melody on.
 */
#include "audio/ringtone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void add_output(FakeAudioHost& host, AudioStreamConfig config) {
  host.add_device({AudioDirection::playback, std::string("Колонки"), config, true});
}

// Full scale is 32768 but the largest 16-bit value is 32767, so the clamp must come before the
// cast: 1.0 gives 32767 and -1.0 gives -32768. Fractions are cut towards zero.
std::int16_t expected_s16(float v) {
  return static_cast<std::int16_t>(std::trunc(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace

TEST(Ringtone, MelodyShape) {
  EXPECT_EQ(ringtone_sample(0.0f), 0.0f);
  // The melody repeats every 3.25 s, which a float holds exactly. The sum 3.25f + 0.2f is rounded,
  // so the next check needs a tolerance.
  EXPECT_FLOAT_EQ(ringtone_sample(3.25f), ringtone_sample(0.0f));
  EXPECT_NEAR(ringtone_sample(3.25f + 0.2f), ringtone_sample(0.2f), 1e-5f);
  EXPECT_EQ(ringtone_sample(1.3f), 0.0f);
  EXPECT_EQ(ringtone_sample(3.0f), 0.0f);
  // At 0.14 s the second note has just begun and adds nothing yet.
  const float t = 0.14f;
  // The first note worked out by hand: 493.88 Hz with a weaker partial at 2.01 times that, fading
  // as exp(-5.5t), which is about 0.46 here.
  const float theta = 2.0f * 3.14159265f * 493.88f * t;
  const float first = 0.095f * 1.0f * std::exp(-5.5f * t) * 1.0f * (std::sin(theta) + 0.16f * std::sin(2.01f * theta));
  EXPECT_NEAR(ringtone_sample(t), first, 1e-4f);
  float peak = 0;
  for (int i = 0; i < 48000 * 13 / 10; ++i) peak = std::max(peak, std::fabs(ringtone_sample(i / 48000.0f)));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 0.3f);
}

TEST(Ringtone, FortyOneSecondsAt44kS16StereoMatchTheMelodySampleForSample) {
  FakeAudioHost host;
  add_output(host, {44100, 2, AudioSampleFormat::s16});
  RingtonePlayer player = start_ringtone_stream(host, nlohmann::json{{"volume", 70}}, false);
  ASSERT_TRUE(player.stream);
  auto stream = host.stream(AudioDirection::playback);
  ASSERT_TRUE(stream && stream->playing);
  // 41 s is exactly 4,100 blocks of 441 frames, so there is no short last block.
  const std::size_t total = 44100 * 41, block = 441;
  std::vector<std::int16_t> buffer(block * 2);
  std::size_t mismatches = 0, unequal_channels = 0, loud_after = 0;
  for (std::size_t at = 0; at < total; at += block) {
    FakeAudioHost::feed(*stream, buffer.data(), block);
    for (std::size_t f = 0; f < block; ++f) {
      const std::uint32_t frame = static_cast<std::uint32_t>(at + f);
      // Time comes from the whole frame number, not from added steps, so rounding does not build
      // up and samples can be compared exactly. Frame 1,764,000 gives exactly 40.0, the first to
      // expect zero.
      const float t = static_cast<float>(frame) / 44100.0f;
      const std::int16_t want = t < 40.0f ? expected_s16(ringtone_sample(t) * 0.7f) : 0;
      if (buffer[2 * f] != want) ++mismatches;
      if (buffer[2 * f] != buffer[2 * f + 1]) ++unequal_channels;
      if (frame >= 44100 * 40 && buffer[2 * f] != 0) ++loud_after;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(unequal_channels, 0u);
  EXPECT_EQ(loud_after, 0u);
  // Assigning an empty player drops the old one's stream; the handle taken from the host earlier
  // still shows that it was closed.
  player = RingtonePlayer{};
  EXPECT_TRUE(stream->closed);
}

TEST(Ringtone, SampleFormatsWriteTheirOwnSilenceAfterFortySeconds) {
  RingtoneState st{1, 1'764'000 - 1, 44100, 1.0f};
  float f[2];
  std::int16_t s[2];
  std::uint16_t u[2];
  RingtoneState a = st, b = st, c = st;
  on_ringtone_data(a, f, 2);
  on_ringtone_data(b, s, 2);
  on_ringtone_data(c, u, 2);
  // Frame 1,763,999 is before 40 s (and the melody is silent there anyway);
  // frame 1,764,000 is the first silent one in every format.
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(u[1], 32768);
  EXPECT_EQ(a.frame, 1'764'001u);
  // The counter saturates instead of wrapping back into the melody.
  RingtoneState end{1, 0xFFFFFFFFu, 44100, 1.0f};
  on_ringtone_data(end, s, 2);
  EXPECT_EQ(end.frame, 0xFFFFFFFFu);
  EXPECT_EQ(s[0], 0);
  // An unsigned sample is the signed one moved up by 32768.
  RingtoneState loud{1, 4410, 44100, 1.0f}, loud2 = loud;
  on_ringtone_data(loud, s, 1);
  on_ringtone_data(loud2, u, 1);
  EXPECT_EQ(static_cast<int>(u[0]), s[0] + 32768);
  // Frame 4410 is 0.1 s in, where a note sounds. Two silent samples would pass the offset check as
  // well.
  EXPECT_NE(s[0], 0);
}

TEST(Ringtone, SettingsDecideWhetherAndHowLoudItRings) {
  // Values of the wrong type leave the defaults in force. Volume 0 opens no stream, while -5 is
  // limited to gain 0 and still opens one; 150 is limited to gain 1.
  struct Case {
    const char* name;
    nlohmann::json settings;
    bool silenced;
    bool stream;
    float gain;
  } cases[] = {
      {"defaults", nlohmann::json::object(), false, true, 1.0f},
      {"silenced", nlohmann::json::object(), true, false, 0},
      {"ring_sound false", {{"ring_sound", false}}, false, false, 0},
      {"ring_sound as text", {{"ring_sound", "false"}}, false, true, 1.0f},
      {"volume 0", {{"volume", 0}}, false, false, 0},
      {"volume 150", {{"volume", 150}}, false, true, 1.0f},
      {"volume -5", {{"volume", -5}}, false, true, 0.0f},
      {"volume as text", {{"volume", "0"}}, false, true, 1.0f},
  };
  for (auto& c : cases) {
    FakeAudioHost host;
    add_output(host, {48000, 1, AudioSampleFormat::f32});
    RingtonePlayer player = start_ringtone_stream(host, c.settings, c.silenced);
    ASSERT_EQ(static_cast<bool>(player.stream), c.stream) << c.name;
    if (!c.stream) continue;
    std::vector<float> out(4800);
    FakeAudioHost::feed(*host.stream(AudioDirection::playback), out.data(), out.size());
    // With one channel at 48 kHz, index 2400 is frame 2400, or 0.05 s.
    EXPECT_FLOAT_EQ(out[2400], ringtone_sample(0.05f) * c.gain) << c.name;
  }
}

TEST(Ringtone, ADeviceThatCannotPlayLeavesTheCallRingingWithoutSound) {
  FakeAudioHost other;
  add_output(other, {48000, 2, AudioSampleFormat::other});
  EXPECT_FALSE(start_ringtone_stream(other, nlohmann::json::object(), false).stream);
  FakeAudioHost broken;
  add_output(broken, {48000, 2, AudioSampleFormat::f32});
  broken.play_error = "занято";
  EXPECT_FALSE(start_ringtone_stream(broken, nlohmann::json::object(), false).stream);
  FakeAudioHost none;
  EXPECT_FALSE(start_ringtone_stream(none, nlohmann::json::object(), false).stream);
  // A named device that vanished falls back to the default output.
  FakeAudioHost named;
  add_output(named, {48000, 2, AudioSampleFormat::u16});
  EXPECT_TRUE(start_ringtone_stream(named, nlohmann::json{{"output", "Старые наушники"}}, false).stream);
}

TEST(UiSounds, PresetLengthsAndNotes) {
  // Lengths are in samples at 48 kHz: 34,560 is 0.72 s. Numbers past the last preset give preset
  // 5.
  const std::size_t lengths[] = {34'560, 42'240, 27'360, 42'240, 42'240, 57'599};
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(synth_ui_sound(i).size(), lengths[i]) << i;
  EXPECT_EQ(synth_ui_sound(5), synth_ui_sound(6));
  EXPECT_EQ(synth_ui_sound(5), synth_ui_sound(200));
  // "Сигнал": beeps at 0 and 0.22 s; the silent middle note adds nothing,
  // so just before the second beep only the decaying first one is heard.
  auto beep = synth_ui_sound(2);
  EXPECT_EQ(beep[0], 0.0f);
  const std::size_t second = static_cast<std::size_t>(2 * 0.11f * 48000.0f);
  float before = 0, after = 0;
  // Compares the peaks in the 10 ms on each side of the second beep, near sample 10,560.
  for (std::size_t j = second - 480; j < second; ++j) before = std::max(before, std::fabs(beep[j]));
  for (std::size_t j = second; j < second + 480; ++j) after = std::max(after, std::fabs(beep[j]));
  EXPECT_GT(after, 3 * before);
  for (unsigned i = 0; i < 6; ++i)
    for (float x : synth_ui_sound(i)) ASSERT_LT(std::fabs(x), 0.5f);
}
