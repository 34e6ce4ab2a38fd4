/*
 * Checks how queued voices, stream audio and sound clips become the samples a device receives,
 * down to single fade steps. Tests fill receiver queues with constant values, so each expected
 * sample can be worked out by hand. There are two routes: `mix` calls the mixer directly under the
 * engine's lock, while `play` goes through the device callback, which adds channel layout, sample
 * format and rate conversion. On the callback route at 48 kHz the first mixed sample comes out in
 * the third frame and n frames pull n - 1 samples, so indexes differ between the two.
 */
#include <gtest/gtest.h>

#include "audio/mixer.h"

#include <algorithm>
#include <future>
#include <thread>

#include "audio/receive_buffers.h"
#include "audio_test_support.h"

using namespace audio_test;
using nlohmann::json;

namespace {

struct Output {
  SharedVoiceEngine engine;
  PlaybackState state;
  SpscReceiver<FarEndBlock> far_end;

  explicit Output(json settings = json::object(), AudioStreamConfig config = {48000, 2, AudioSampleFormat::f32}) {
    engine = active_engine(std::move(settings));
    auto [tx, rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
    far_end = std::move(rx);
    state = new_playback_state(engine, config, std::move(tx));
  }
  std::vector<float> play(std::size_t frames) {
    std::vector<float> out(frames * state.channels);
    on_playback_data(state, AudioSampleFormat::f32, out.data(), frames);
    return out;
  }
  // A second call with the same id appends to the queue and leaves the fade state alone. The lock
  // is released on return, so writing through the returned reference is only right while no other
  // thread uses the engine.
  VoiceReceiver& add(std::int64_t id, std::size_t pairs, StereoPair value, bool playing = true) {
    std::lock_guard held(engine->lock);
    VoiceReceiver& r = engine->receivers[id];
    for (std::size_t i = 0; i < pairs; ++i) r.queue.push(value);
    r.playing = playing;
    return r;
  }
};

// Mixes directly, `n` samples, returning the left channel.
std::vector<float> mix(VoiceEngine& e, std::size_t n) {
  std::vector<float> out;
  std::lock_guard held(e.lock);
  for (std::size_t i = 0; i < n; ++i) out.push_back(mix_playback_sample(e).left);
  return out;
}

}  // namespace

TEST(Mixer, NoReceiversAndNoClipPlayExactSilenceAndFeedZerosToTheEchoCanceller) {
  Output o;
  auto out = o.play(960);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
  FarEndBlock block;
  int blocks = 0;
  while (o.far_end.try_recv(block)) {
    ++blocks;
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float x) { return x == 0.0f; }));
  }
  EXPECT_EQ(blocks, 1);  // 960 frames pull 959 samples at 48 kHz: one full block so far
}

TEST(Mixer, AnEmptiedQueueDecaysOver143SamplesAndCountsAPauseOnlyAfterLoudPackets) {
  // The limit itself does not count as loud: a last peak of exactly 0.012 records no pause, 0.02
  // does.
  for (float peak : {0.012f, 0.02f}) {
    Output o;
    VoiceReceiver& r = o.add(5, 10, {0.5f, 0.5f});
    r.last_peak = peak;
    // 144 samples (3 ms) is a finished fade-in, so the queue plays at full level from its first
    // sample.
    r.fade_in = 144;
    auto out = mix(*o.engine, 10 + 150);
    EXPECT_FLOAT_EQ(out[9], 0.5f);
    EXPECT_NEAR(out[10], 0.5f * 143 / 144, 1e-6);
    EXPECT_NEAR(out[10 + 142], 0.5f * 1 / 144, 1e-6);
    EXPECT_EQ(out[10 + 143], 0.0f);
    std::lock_guard held(o.engine->lock);
    EXPECT_EQ(o.engine->receivers.at(5).pauses, peak > 0.012f ? 1u : 0u);
  }
}

TEST(Mixer, AResumingReceiverFadesInFromWhereItsFadeOutStood) {
  Output o;
  VoiceReceiver& r = o.add(5, 1, {0.8f, 0.8f});
  r.fade_in = 144;
  auto first = mix(*o.engine, 1 + 50);  // one sample, then 50 into the fade-out
  float reached = first.back();
  EXPECT_NEAR(reached, 0.8f * 94 / 144, 1e-6);
  // The new audio is all zeros, so whatever is heard is the remainder of the old level. It starts
  // from 0.8 * 94 / 144, about 0.522, and falls by 1/144 of that per sample; a restart from
  // silence would give zeros at once.
  o.add(5, 200, {0.0f, 0.0f});
  auto resumed = mix(*o.engine, 144);
  EXPECT_NEAR(resumed[0], reached * (1 - 1.0f / 144), 1e-6);
  EXPECT_NEAR(resumed[142], reached * (1.0f / 144), 1e-6);
  EXPECT_EQ(resumed[143], 0.0f);

  Output fresh;
  VoiceReceiver& idle = fresh.add(6, 200, {0.6f, 0.6f}, false);
  idle.fade_in = 0;
  // The wait runs out on the first mixed sample, which already plays at 1/144 of its level.
  idle.start_wait = 1;
  auto in = mix(*fresh.engine, 144);
  EXPECT_NEAR(in[0], 0.6f / 144, 1e-6);  // from silence
  EXPECT_FLOAT_EQ(in[143], 0.6f);
}

TEST(Mixer, AReceiverStartingOnItsFirstPacketPlaysWithoutFadeIn) {
  auto e = active_engine({{"buffer", 20}});
  TestEncoder enc;
  receive_voice_packet(*e, 4, enc.encode(std::vector<float>(960, 0.25f)));
  std::lock_guard held(e->lock);
  VoiceReceiver& r = e->receivers.at(4);
  ASSERT_TRUE(r.playing);
  // Read before mixing takes the pair off the queue. The codec does not return exactly 0.25, so
  // the decoded value is the reference, and exact equality shows that no fade gain was applied.
  StereoPair first_in_queue = r.queue.at(0);
  EXPECT_EQ(mix_playback_sample(*e).left, first_in_queue.left);
}

TEST(Mixer, StreamAudioIsDuckedWhilePeopleSpeakAndRecoversAfterTheHold) {
  Output o(json{{"duck", 30}});
  o.add(5, 11000, {0.1f, 0.1f});
  // The negative id marks the stream audio of user 7; only this kind is ducked.
  o.add(-7, 11000, {0.5f, 0.5f});
  {
    std::lock_guard held(o.engine->lock);
    o.engine->receivers.at(5).fade_in = o.engine->receivers.at(-7).fade_in = 144;
    // 576 samples are 12 ms, after which the gain should be about 0.7 + 0.3 * 0.368 = 0.81.
    for (int i = 0; i < 576; ++i) mix_playback_sample(*o.engine);
    // One time constant towards 0.7.
    EXPECT_NEAR(o.engine->stream_gain, 0.7f + 0.3f * std::exp(-1.0f), 0.01f);
    for (int i = 0; i < 11000 - 576; ++i) mix_playback_sample(*o.engine);
    EXPECT_NEAR(o.engine->stream_gain, 0.7f, 1e-3);
    // Voice stopped; its fade-out stays above 0.025 for 107 samples, then
    // the hold keeps the duck for 200 ms.
    for (int i = 0; i < 107 + 9599; ++i) mix_playback_sample(*o.engine);
    EXPECT_NEAR(o.engine->stream_gain, 0.7f, 1e-3);
    // The extra sample uses up the hold; the 8640 after it are one recovery time constant of 180
    // ms, which brings the gain to about 0.89.
    for (int i = 0; i < 8640 + 1; ++i) mix_playback_sample(*o.engine);
    EXPECT_NEAR(o.engine->stream_gain, 1.0f - 0.3f * std::exp(-1.0f), 0.01f);
  }
  Output no_duck(json{{"duck", 0}});
  no_duck.add(5, 4800, {0.5f, 0.5f});
  std::lock_guard held(no_duck.engine->lock);
  // Starting below 1 makes the movement visible: with no ducking the gain climbs even while a loud
  // voice plays.
  no_duck.engine->stream_gain = 0.5f;
  mix_playback_sample(*no_duck.engine);
  EXPECT_GT(no_duck.engine->stream_gain, 0.5f);
}

TEST(Mixer, TheSoftClipBendsAboveTheKneeAndNeverReaches099) {
  EXPECT_NEAR(soft_clip(1.0f), 0.9535f, 1e-4);
  EXPECT_EQ(soft_clip(-0.82f), -0.82f);
  EXPECT_EQ(soft_clip(0.3f), 0.3f);
  EXPECT_TRUE(std::isnan(soft_clip(NAN)));
  for (float y : {0.9f, 1.5f, 10.0f, 1e30f, -1e30f}) EXPECT_LT(std::fabs(soft_clip(y)), 0.99f);

  // A volume of 200 doubles 0.5 to 1.0, so the callback must give the same value as soft_clip(1.0)
  // above.
  Output o(json{{"volume", 200}});
  o.add(5, 100, {0.5f, 0.5f}).fade_in = 144;
  auto out = o.play(10);
  EXPECT_NEAR(out[2 * 2], 0.9535f, 1e-4);  // third frame: the first mixed sample
}

TEST(Mixer, DeviceChannelsAndFormatsGetTheMixInTheirLayout) {
  // Frame 2 plays the first mixed pair (0.5, -0.25).
  struct Case {
    AudioSampleFormat format;
    int channels;
    std::vector<double> frame;
  };
  // Mono is the average, (0.5 - 0.25) / 2 = 0.125. Integer formats scale by 32768, and u16 is
  // centred on 32768, so -0.25 becomes 32768 - 8192 = 24576. Channels past the second get silence,
  // which is 32768 in u16, not 0.
  const Case cases[] = {
      {AudioSampleFormat::f32, 1, {0.125}},
      {AudioSampleFormat::f32, 2, {0.5, -0.25}},
      {AudioSampleFormat::f32, 6, {0.5, -0.25, 0, 0, 0, 0}},
      {AudioSampleFormat::s16, 2, {16384, -8192}},
      {AudioSampleFormat::s16, 3, {16384, -8192, 0}},
      {AudioSampleFormat::u16, 2, {49152, 24576}},
      {AudioSampleFormat::u16, 3, {49152, 24576, 32768}},
  };
  for (const Case& c : cases) {
    Output o(json::object(), {48000, c.channels, c.format});
    o.add(5, 100, {0.5f, -0.25f}).fade_in = 144;
    std::vector<double> got;
    if (c.format == AudioSampleFormat::f32) {
      std::vector<float> buf(4 * c.channels);
      on_playback_data(o.state, c.format, buf.data(), 4);
      got.assign(buf.begin() + 2 * c.channels, buf.begin() + 3 * c.channels);
    } else if (c.format == AudioSampleFormat::s16) {
      std::vector<std::int16_t> buf(4 * c.channels);
      on_playback_data(o.state, c.format, buf.data(), 4);
      got.assign(buf.begin() + 2 * c.channels, buf.begin() + 3 * c.channels);
    } else {
      std::vector<std::uint16_t> buf(4 * c.channels);
      on_playback_data(o.state, c.format, buf.data(), 4);
      got.assign(buf.begin() + 2 * c.channels, buf.begin() + 3 * c.channels);
    }
    EXPECT_EQ(got, c.frame) << c.channels << " channels";
  }
}

TEST(Mixer, A44100HzDevicePullsAnExtraSampleAboutEveryElevenFrames) {
  Output o(json::object(), {44100, 2, AudioSampleFormat::f32});
  {
    std::lock_guard held(o.engine->lock);
    // The clip's position counts the samples pulled. One second of device frames needs 48000, 3900
    // more than 44100, or one extra about every 11.3 frames; the clip is long enough not to end
    // first.
    o.engine->clip = SoundClip{"fx", std::vector<float>(100000, 0.1f)};
  }
  o.play(44100);
  std::lock_guard held(o.engine->lock);
  EXPECT_NEAR(double(o.engine->clip->position), 48000.0, 2.0);
}

TEST(Mixer, DeafenedPlaybackIsSilentWhileTheClipAdvances) {
  Output o;
  {
    std::lock_guard held(o.engine->lock);
    o.engine->clip = SoundClip{"fx", std::vector<float>(1000, 0.5f)};
  }
  o.engine->deafened = true;
  auto out = o.play(480);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
  std::lock_guard held(o.engine->lock);
  // The mixer is still pulled while deafened, so the clip stays in time: 480 frames take 479
  // samples.
  EXPECT_EQ(o.engine->clip->position, 479u);
}

TEST(Mixer, PersonVolumeScalesTheirVoice) {
  Output o;
  o.add(5, 100, {0.4f, 0.4f}).fade_in = 144;
  set_person_volume(*o.engine, 5, 0.5f);
  auto out = mix(*o.engine, 1);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
}

// A packet held up in its decoder (a slow machine, a burst of senders) must not
// keep the playback from filling its buffer: decoding has a lock of its own.
TEST(Mixer, APacketStuckInItsDecoderDoesNotHoldUpThePlayback) {
  Output o;
  o.add(7, 4800, {0.25f, 0.25f});
  TestEncoder enc;
  auto packet = enc.encode(tone(960, 440, 0.3f));

  std::unique_lock busy(o.engine->decode_lock);  // a decode in progress
  std::thread network([&] { receive_voice_packet(*o.engine, 7, packet); });
  std::promise<float> played;
  std::thread playback([&] {
    auto out = o.play(480);
    played.set_value(*std::max_element(out.begin(), out.end()));
  });
  auto result = played.get_future();
  bool filled = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Must come before the joins, as the network thread may be waiting for this lock. The ASSERT
  // comes after them because leaving the test with a joinable std::thread would terminate the
  // program.
  busy.unlock();
  network.join();
  playback.join();
  ASSERT_TRUE(filled);
  EXPECT_GT(result.get(), 0.0f);
  // The packet decoded once the decoder was free, and reached its receiver.
  std::lock_guard held(o.engine->lock);
  EXPECT_GT(o.engine->receivers.at(7).queue.size(), 0u);
}
