#include "audio/sound_clips.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/mixer.h"
#include "audio/voice_note.h"
#include "audio_test_support.h"
#include "sound_tools.h"

using namespace std::chrono_literals;

namespace {

// Plays `frames` output samples of the engine through a real playback callback.
void play_frames(FakeAudioHost& host, std::size_t frames) {
  auto out = host.stream(AudioDirection::playback);
  std::vector<float> buffer(480 * 2);
  for (std::size_t done = 0; done < frames; done += 480) FakeAudioHost::feed(*out, buffer.data(), 480);
}

}  // namespace

TEST(SoundClips, VolumeIsLimitedAndProgressFollowsThePlayback) {
  FakeAudioHost host;
  host.add_device({AudioDirection::playback, std::string("Колонки"), {48000, 2, AudioSampleFormat::f32}, true});
  std::string error;
  auto out = start_playback_only(host, nlohmann::json::object(), nullptr, error);
  ASSERT_TRUE(out) << error;
  VoiceEngine& engine = *out->engine;

  const std::pair<float, float> volumes[] = {{-0.5f, 0.0f}, {2.0f, 1.5f}, {0.7f, 0.7f}, {NAN, 0.0f}};
  for (auto [asked, got] : volumes) {
    play_sound_clip(engine, "fx", std::vector<float>(10, 0.1f), asked);
    std::lock_guard held(engine.lock);
    EXPECT_FLOAT_EQ(engine.clip->volume, got) << asked;
  }

  play_sound_clip(engine, "note", std::vector<float>(48000, 0.25f), 1.0f);
  auto start = sound_clip_progress(engine);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->id, "note");
  EXPECT_FLOAT_EQ(start->position_s, 0.0f);
  EXPECT_FLOAT_EQ(start->length_s, 1.0f);
  play_frames(host, 24000);
  auto half = sound_clip_progress(engine);
  ASSERT_TRUE(half);
  // The playback callback may hold back one sample of its resampler.
  EXPECT_NEAR(half->position_s, 0.5f, 2.0f / 48000);
  play_frames(host, 24000 + 480);
  // Played to its end: the slot is emptied by the reading itself.
  EXPECT_FALSE(sound_clip_progress(engine));
  std::lock_guard held(engine.lock);
  EXPECT_FALSE(engine.clip);
}

TEST(SoundClips, CollectingMovesQueuedPacketsAndStopsAtThreeThousand) {
  ClipRecorder recorder;
  recorder.engine = new_shared_voice_engine();
  auto [tx, rx] = make_channel<NetCommand>(4000);
  recorder.packet_queue = std::move(rx);
  for (std::uint8_t i = 0; i < 5; ++i) tx.try_send(NetCommand(std::vector<std::uint8_t>{1, i, 7}));
  tx.try_send(NetCommand(std::vector<std::uint8_t>{1}));  // a kind byte alone carries nothing
  tx.try_send(NetCommand(nlohmann::json{{"t", "voice"}}));
  recorder.engine->output_level.store(250);
  EXPECT_FLOAT_EQ(collect_clip_packets(recorder), 0.25f);
  ASSERT_EQ(recorder.packets.size(), 5u);
  EXPECT_EQ(recorder.packets[3], (std::vector<std::uint8_t>{3, 7}));
  EXPECT_EQ(recorder.packet_queue.waiting(), 0u);
  collect_clip_packets(recorder);
  EXPECT_EQ(recorder.packets.size(), 5u);
  for (int i = 0; i < 3100; ++i) tx.try_send(NetCommand(std::vector<std::uint8_t>{1, 9}));
  collect_clip_packets(recorder);
  EXPECT_EQ(recorder.packets.size(), RECORDING_MAX_PACKETS);
  EXPECT_EQ(recorder.packet_queue.waiting(), 0u);
}

TEST(SoundClips, RecorderFailsCleanlyWithoutAUsableMicrophone) {
  struct Case {
    const char* name;
    AudioSampleFormat format;
    std::string play_error;
    std::string error;
  } cases[] = {
      {"odd format", AudioSampleFormat::other, "", "Формат микрофона не поддерживается"},
      {"start fails", AudioSampleFormat::s16, "устройство занято", "устройство занято"},
  };
  for (auto& c : cases) {
    FakeAudioHost host;
    host.add_device({AudioDirection::capture, std::string("Микрофон"), {48000, 1, c.format}, true});
    host.play_error = c.play_error;
    std::string error;
    EXPECT_FALSE(start_clip_recording(host, nlohmann::json::object(), nullptr, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(host.open_streams(), 0u) << c.name;
  }
  FakeAudioHost none;
  std::string error;
  EXPECT_FALSE(start_clip_recording(none, nlohmann::json::object(), nullptr, error));
  EXPECT_FALSE(error.empty());
}

TEST(SoundClips, ARecordingKeepsEveryPacketWhileTheInterfaceCollectsLate) {
  FakeAudioHost host;
  host.add_device({AudioDirection::capture, std::string("Микрофон"), {48000, 1, AudioSampleFormat::f32}, true});
  std::string error;
  auto recorder = start_clip_recording(host, nlohmann::json::object(), nullptr, error);
  ASSERT_TRUE(recorder) << error;
  auto mic = host.stream(AudioDirection::capture);
  ASSERT_TRUE(mic);
  // 2 s in 20 ms blocks, each given to the encoder before the next, while
  // nothing collects: a stalled interface, as under load.
  const std::size_t packets = 100;
  std::vector<float> block(960);
  for (std::size_t b = 0; b < packets; ++b) {
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = 0.3f * static_cast<float>(std::sin(2 * 3.141592653589793 * 440 * double(b * 960 + i) / 48000.0));
    FakeAudioHost::feed(*mic, block.data(), block.size());
    for (int wait = 0; wait < 100 && recorder->packet_queue.waiting() < b + 1; ++wait)
      std::this_thread::sleep_for(1ms);
  }
  collect_clip_packets(*recorder);
  EXPECT_EQ(recorder->packets.size(), packets);
}

TEST(SoundClips, ARecordedToneIsThreeSecondsOf440HzForOpusdecAndSox) {
  if (!sound_tools::have("opusdec") || !sound_tools::have("sox")) GTEST_SKIP() << "opus-tools and sox are needed";
  FakeAudioHost host;
  host.add_device({AudioDirection::capture, std::string("Микрофон"), {44100, 2, AudioSampleFormat::s16}, true});
  std::string error;
  // The gate, push-to-talk and echo settings of the call must not apply.
  nlohmann::json settings{{"gate", 60}, {"ptt", true}, {"echo", true}, {"noise", false}};
  auto recorder = start_clip_recording(host, settings, nullptr, error);
  ASSERT_TRUE(recorder) << error;
  auto mic = host.stream(AudioDirection::capture);
  ASSERT_TRUE(mic && mic->playing);
  // 3 s of a 440 Hz tone at the device's 44.1 kHz, fed in 10 ms buffers and
  // collected as the interface would, once a frame.
  const std::size_t block = 441;
  std::vector<std::int16_t> buffer(block * 2);
  std::size_t frame = 0;
  float level = 0;
  // A few blocks more than 3 s, so that 150 whole packets surely come out.
  // Each block waits for the encoder to catch up, as a real device would
  // never run ahead of it by more than the capture queue.
  for (int b = 0; b < 310; ++b) {
    for (std::size_t f = 0; f < block; ++f, ++frame) {
      auto v = static_cast<std::int16_t>(9000 * std::sin(2 * 3.141592653589793 * 440 * frame / 44100.0));
      buffer[2 * f] = buffer[2 * f + 1] = v;
    }
    FakeAudioHost::feed(*mic, buffer.data(), block);
    const std::size_t cut = frame * 48000 / 44100 / 960;
    for (int wait = 0; wait < 1000; ++wait) {
      level = std::max(level, collect_clip_packets(*recorder));
      if (recorder->packets.size() + 1 >= cut) break;
      std::this_thread::sleep_for(1ms);
    }
  }
  for (int wait = 0; wait < 400 && recorder->packets.size() < 150; ++wait) {
    std::this_thread::sleep_for(5ms);
    collect_clip_packets(*recorder);
  }
  EXPECT_GT(level, 0.0f);
  ASSERT_GE(recorder->packets.size(), 150u);
  recorder->packets.resize(150);
  auto file = write_ogg_opus(recorder->packets);
  recorder.reset();
  EXPECT_EQ(host.open_streams(), 0u);
  ASSERT_TRUE(file.ok());

  const auto dir = sound_tools::temp_dir();
  const auto opus = dir / "recorded.opus";
  const auto wav = dir / "recorded.wav";
  sound_tools::write_file(opus, file.get());
  ASSERT_EQ(sound_tools::run({"opusdec", "--quiet", "--rate", "48000", opus.string(), wav.string()}).status, 0);
  auto length = sound_tools::run({"soxi", "-D", wav.string()});
  EXPECT_NEAR(std::strtod(length.output.c_str(), nullptr), 3.00, 0.03) << length.output;
  // The frequency is measured on the steady middle of the tone.
  const auto middle = dir / "middle.wav";
  ASSERT_EQ(sound_tools::run({"sox", wav.string(), middle.string(), "trim", "0.5", "2"}).status, 0);
  auto stat = sound_tools::run({"sox", middle.string(), "-n", "stat"});
  EXPECT_NEAR(sound_tools::number_after(stat.output, "Rough   frequency:"), 440.0, 4.4) << stat.output;
}
