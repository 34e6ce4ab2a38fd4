/*
 * Runs voice capture and playback against a fake audio host, so tests decide which devices exist,
 * when they fail and which samples flow. Starting voice joins an engine, the opened streams and a
 * command queue that receives the encoded packets; dropping the result has to undo all of it. The
 * conversion tests bypass the host and push samples straight into a capture state, then read
 * finished frames from its queue. Where the encoder thread takes part, tests poll with a bounded
 * wait, so a stalled thread fails an expectation and does not hang the run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audio/voice_streams.h"
#include "audio_test_support.h"

using namespace audio_test;
using nlohmann::json;

namespace {

// Two devices for each direction, one of them the default, with different rates, channel counts
// and sample formats. The poster captures this object by pointer, so a Host must outlive the
// streams that hold its poster; tests get that by declaring it first.
struct Host {
  FakeAudioHost host;
  std::vector<std::string> notices;
  std::mutex notices_lock;
  VoiceErrorPoster poster() {
    return [this](std::string_view t) {
      // Notices have a mutex of their own because a poster may be called from a thread other than
      // the test's.
      std::lock_guard held(notices_lock);
      // The text arrives as a view, so it is copied into an owned string before the call returns.
      notices.emplace_back(t);
    };
  }
  Host() {
    host.add_device({AudioDirection::playback, "Динамики", {48000, 2, AudioSampleFormat::f32}, true});
    host.add_device({AudioDirection::playback, "Гарнитура", {44100, 2, AudioSampleFormat::s16}, false});
    host.add_device({AudioDirection::capture, "Микрофон", {48000, 1, AudioSampleFormat::f32}, true});
    host.add_device({AudioDirection::capture, "USB", {44100, 2, AudioSampleFormat::s16}, false});
  }
};

std::pair<CommandSender, CommandReceiver> request_queue() { return make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY); }

}  // namespace

// The two directions treat an unknown name differently: playback quietly falls back to the default
// device, while capture refuses with a message, so a wrong microphone is not opened unnoticed. An
// empty name means the default, and names are compared with case, so "usb" does not find "USB".
TEST(VoiceStreams, DevicesAreFoundByTheirSavedNameOrFallBack) {
  Host h;
  struct Case {
    AudioDirection direction;
    std::string name;
    std::optional<std::string> found;
    std::string error;
  };
  const Case cases[] = {
      {AudioDirection::playback, "", "Динамики", ""},
      {AudioDirection::playback, "Гарнитура", "Гарнитура", ""},
      {AudioDirection::playback, "Отключённая", "Динамики", ""},
      {AudioDirection::capture, "USB", "USB", ""},
      {AudioDirection::capture, "usb", std::nullopt, "Выбранный микрофон недоступен. Выберите другой в настройках."},
  };
  for (const Case& c : cases) {
    std::string error;
    auto d = find_audio_device(h.host, c.direction, c.name, error);
    EXPECT_EQ(d ? audio_device_name(*d) : std::nullopt, c.found) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // With no devices at all, even the default lookup fails. A host that cannot list its devices
  // reports its own error text instead of the general one.
  FakeAudioHost empty;
  std::string error;
  EXPECT_FALSE(find_audio_device(empty, AudioDirection::capture, "", error));
  EXPECT_EQ(error, "Устройство недоступно");
  empty.list_error = "нет списка";
  EXPECT_FALSE(find_audio_device(empty, AudioDirection::playback, "X", error));
  EXPECT_EQ(error, "нет списка");
}

TEST(VoiceStreams, ACallOpensTheHeadphonesThenTheMicrophone) {
  Host h;
  auto engine = new_shared_voice_engine();
  apply_voice_settings(*engine, json::object(), false, false);
  auto [tx, rx] = request_queue();
  std::string error;
  json settings = {{"output", "Гарнитура"}, {"input", 5}};  // a number counts as the default microphone
  auto streams = start_voice(h.host, engine, settings, tx, h.poster(), error);
  ASSERT_TRUE(streams) << error;
  EXPECT_TRUE(engine->active.load());
  auto out = h.host.stream(AudioDirection::playback);
  auto in = h.host.stream(AudioDirection::capture);
  ASSERT_TRUE(out && in);
  EXPECT_EQ(out->device.name, "Гарнитура");
  EXPECT_EQ(in->device.name, "Микрофон");
  EXPECT_TRUE(out->playing && in->playing);
  EXPECT_TRUE(h.notices.empty());
  // Dropping the streams is the whole shutdown: it must clear the active flag and close both
  // directions.
  streams.reset();
  EXPECT_FALSE(engine->active.load());
  EXPECT_EQ(h.host.open_streams(), 0u);
}

// In a call the microphone is optional. Failing to find it still returns streams, without an
// input, and the lookup's error reaches the user as one notice behind the listen-only prefix.
TEST(VoiceStreams, AMissingMicrophoneLeavesACallListenOnly) {
  Host h;
  auto engine = new_shared_voice_engine();
  auto [tx, rx] = request_queue();
  std::string error;
  auto streams = start_voice(h.host, engine, {{"input", "Отключённый"}}, tx, h.poster(), error);
  ASSERT_TRUE(streams);
  EXPECT_TRUE(streams->output && !streams->input);
  ASSERT_EQ(h.notices.size(), 1u);
  EXPECT_EQ(h.notices[0], "Только прослушивание. Выбранный микрофон недоступен. Выберите другой в настройках.");
  EXPECT_TRUE(engine->active.load());
}

// An empty command sender marks a microphone test, where there is no call to listen to. The
// missing microphone that a call tolerates is therefore an error here, and the playback side must
// not stay open.
TEST(VoiceStreams, TheMicrophoneTestWithoutAMicrophoneFailsAndStops) {
  FakeAudioHost host;
  host.add_device({AudioDirection::playback, "Динамики", {48000, 2, AudioSampleFormat::f32}, true});
  auto engine = new_shared_voice_engine();
  std::string error;
  auto streams = start_voice(host, engine, json::object(), CommandSender{}, nullptr, error);
  EXPECT_FALSE(streams);
  EXPECT_EQ(error, "Не удалось открыть выбранный микрофон");
  EXPECT_FALSE(engine->active.load());
  EXPECT_EQ(host.open_streams(), 0u);
}

// An unsupported output format ends the start with an error, worded differently for a call and for
// playback alone. An unsupported microphone format costs a call its input and produces a notice.
TEST(VoiceStreams, UnservedSampleFormatsAreRefusedWithTheirSidesMessage) {
  {
    FakeAudioHost host;
    host.add_device({AudioDirection::playback, "24", {48000, 2, AudioSampleFormat::other}, true});
    std::string error;
    // Just the sender is taken from the pair; the receiver goes away with the temporary at the end
    // of the statement, which is fine as no packets are read here.
    EXPECT_FALSE(start_voice(host, new_shared_voice_engine(), json::object(), request_queue().first, nullptr, error));
    EXPECT_EQ(error, "Формат наушников не поддерживается");
    EXPECT_FALSE(start_playback_only(host, json::object(), nullptr, error));
    EXPECT_EQ(error, "Недоступный формат");
  }
  Host h;
  h.host.add_device({AudioDirection::capture, "24", {48000, 1, AudioSampleFormat::other}, false});
  std::string error;
  auto streams =
      start_voice(h.host, new_shared_voice_engine(), {{"input", "24"}}, request_queue().first, h.poster(), error);
  ASSERT_TRUE(streams);
  ASSERT_EQ(h.notices.size(), 1u);
  EXPECT_EQ(h.notices[0], "Только прослушивание. Формат микрофона не поддерживается");
}

// The failure comes when playback is started, after a device has been found, so this checks the
// way back: the host's error text is passed on, the engine is inactive and no stream stays open.
TEST(VoiceStreams, AnOutputThatWillNotPlayLeavesNothingRunning) {
  Host h;
  h.host.play_error = "устройство занято";
  auto engine = new_shared_voice_engine();
  std::string error;
  EXPECT_FALSE(start_voice(h.host, engine, json::object(), request_queue().first, nullptr, error));
  EXPECT_EQ(error, "устройство занято");
  EXPECT_FALSE(engine->active.load());
  EXPECT_EQ(h.host.open_streams(), 0u);
}

TEST(VoiceStreams, DeviceErrorsBecomeNotices) {
  Host h;
  std::string error;
  auto streams =
      start_voice(h.host, new_shared_voice_engine(), json::object(), request_queue().first, h.poster(), error);
  ASSERT_TRUE(streams);
  FakeAudioHost::fail(*h.host.stream(AudioDirection::capture), "gone");
  FakeAudioHost::fail(*h.host.stream(AudioDirection::playback), "gone");
  // The driver's text "gone" is not shown; each direction has its own fixed sentence, in the order
  // in which the failures happened.
  EXPECT_EQ(h.notices, (std::vector<std::string>{"Связь с микрофоном потеряна", "Связь с наушниками потеряна"}));
}

// Playback alone creates its engine itself and exposes it through the returned streams. The volume
// setting must reach that engine: a clip sample of 0.5 at volume 50 comes out as 0.25.
TEST(VoiceStreams, PlaybackOnlyHasAnEngineOfItsOwn) {
  Host h;
  std::string error;
  auto streams = start_playback_only(h.host, {{"volume", 50}}, nullptr, error);
  ASSERT_TRUE(streams) << error;
  EXPECT_FALSE(streams->input);
  EXPECT_TRUE(streams->engine->active.load());
  EXPECT_EQ(streams->engine->volume.load(), 50u);
  {
    std::lock_guard held(streams->engine->lock);
    streams->engine->clip = SoundClip{"fx", std::vector<float>(4800, 0.5f)};
  }
  // Twenty blocks of 480 stereo frames, 200 ms at 48 kHz. The check below reads the left sample of
  // frame 100, inside the clip's 4800 samples.
  std::vector<float> buffer(480 * 2 * 20);
  FakeAudioHost::feed(*h.host.stream(AudioDirection::playback), buffer.data(), 480 * 20);  // far-end sends fail quietly
  EXPECT_NEAR(buffer[2 * 100], 0.25f, 1e-6);
}

TEST(VoiceStreams, AStereo44100HzMicrophoneIsAveragedAndResampled) {
  auto engine = active_engine();
  // Nothing reads this queue until all input has been fed, so it must hold the full second of 50
  // frames.
  auto [tx, rx] = make_spsc_queue<AudioFrame>(100);
  CaptureState st = new_capture_state(engine, {44100, 2, AudioSampleFormat::s16}, std::move(tx));
  std::vector<std::int16_t> in(44100 * 2);
  for (std::size_t i = 0; i < 44100; ++i) {
    in[2 * i] = 16384;     // 0.5
    in[2 * i + 1] = 3277;  // about 0.1
  }
  // Blocks of 441 frames are 10 ms at 44.1 kHz; the index is doubled because the samples are
  // interleaved stereo.
  for (std::size_t off = 0; off < 44100; off += 441) on_capture_data(st, AudioSampleFormat::s16, &in[off * 2], 441);
  int frames = 0;
  AudioFrame f;
  while (rx.try_recv(f)) {
    // The first frame is skipped because the resampler starts from silence and its opening samples
    // are not yet at the average, (0.5 + 0.1) / 2 = 0.3.
    if (frames > 0) {
      for (float x : f.samples) ASSERT_NEAR(x, 0.3f, 1e-3);
    }
    ++frames;
  }
  // One second in gives 48,001 samples out (the first input sample starts at 0).
  EXPECT_EQ(frames, 50);
  // 48,001 samples make 50 frames of 960 and leave one waiting for the next call.
  EXPECT_EQ(st.pending_count, 1u);
}

// Signed samples are divided by 32768, so -16384 gives -0.5; unsigned ones are centred first, so
// 49152 gives (49152 - 32768) / 32768 = 0.5. These values are exact in binary, which allows
// comparing without a tolerance. Sample 0 is the silence the resampler starts from.
TEST(VoiceStreams, CaptureFormatsConvertToFloatAndPassThroughDelayedByOneSample) {
  auto engine = active_engine();
  struct Case {
    AudioSampleFormat format;
    std::vector<std::uint8_t> bytes;
    float expected;
  };
  // Repeats one value 961 times as raw bytes, so that three sample types can share one table.
  auto bytes_of = [](auto v) {
    std::vector<std::uint8_t> b(sizeof v * 961);
    for (int i = 0; i < 961; ++i) std::memcpy(b.data() + i * sizeof v, &v, sizeof v);
    return b;
  };
  const Case cases[] = {
      {AudioSampleFormat::f32, bytes_of(0.25f), 0.25f},
      {AudioSampleFormat::s16, bytes_of(std::int16_t(-16384)), -0.5f},
      {AudioSampleFormat::u16, bytes_of(std::uint16_t(49152)), 0.5f},
  };
  for (const Case& c : cases) {
    auto [tx, rx] = make_spsc_queue<AudioFrame>(3);
    CaptureState st = new_capture_state(engine, {48000, 1, c.format}, std::move(tx));
    on_capture_data(st, c.format, c.bytes.data(), 961);
    AudioFrame f;
    ASSERT_TRUE(rx.try_recv(f));
    EXPECT_EQ(f.samples[0], 0.0f);
    EXPECT_EQ(f.samples[1], c.expected);
    EXPECT_EQ(f.samples[959], c.expected);
  }
}

// Samples taken before a mute change must not be joined with later ones. The 500 pending samples
// are thrown away when the generation moves, so the next 900 are not enough for a frame of 960; 60
// more complete it. The frame carries generation 1, by which it can be told from older audio.
TEST(VoiceStreams, AMuteToggleDropsThePendingSamplesAndStampsTheNewGeneration) {
  auto engine = active_engine();
  auto [tx, rx] = make_spsc_queue<AudioFrame>(3);
  CaptureState st = new_capture_state(engine, {48000, 1, AudioSampleFormat::f32}, std::move(tx));
  std::vector<float> in(960, 0.5f);
  on_capture_data(st, AudioSampleFormat::f32, in.data(), 500);
  apply_voice_settings(*engine, json::object(), true, false);
  on_capture_data(st, AudioSampleFormat::f32, in.data(), 900);
  AudioFrame f;
  EXPECT_FALSE(rx.try_recv(f));  // 500 + 900 would have made a frame
  on_capture_data(st, AudioSampleFormat::f32, in.data(), 60);
  ASSERT_TRUE(rx.try_recv(f));
  EXPECT_EQ(f.device_gen, 1u);
  EXPECT_EQ(f.samples[0], 0.0f);  // starts again from silence
}

TEST(VoiceStreams, TheEncoderThreadSendsWhatTheMicrophoneHears) {
  Host h;
  auto engine = new_shared_voice_engine();
  apply_voice_settings(*engine, {{"gate", 0}}, false, false);
  auto [tx, rx] = request_queue();
  std::string error;
  auto streams = start_voice(h.host, engine, json::object(), tx, h.poster(), error);
  ASSERT_TRUE(streams);
  auto mic = h.host.stream(AudioDirection::capture);
  std::size_t got = 0;
  for (int i = 0; i < 10; ++i) {
    // The last argument is the sample offset, which keeps the tone's phase continuous from one
    // block to the next.
    auto t = tone(960, 440, 0.3f, i * 960);
    FakeAudioHost::feed(*mic, t.data(), 960);
    // Paces the feed to the encoder thread: before going on, i packets must have arrived, counting
    // those already taken and those still queued. It gives up after about a second.
    for (int wait = 0; wait < 200 && rx.waiting() + got < std::size_t(i); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (rx.try_recv()) ++got;
  }
  for (int wait = 0; wait < 200 && got < 9; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (rx.try_recv()) ++got;
  }
  EXPECT_GE(got, 9u);  // the tenth frame is still pending by one sample
}

namespace {

// Waits until the encoder thread has queued `count` packets in total.
std::size_t wait_for_packets(CommandReceiver& rx, std::vector<std::vector<std::uint8_t>>& got, std::size_t count) {
  // The target counts everything gathered so far, not new packets, since the caller passes the
  // same vector again. After about 0.4 s the loop gives up and returns whatever has come, so the
  // caller cannot assume the count was reached.
  for (int wait = 0; wait < 400 && got.size() < count; ++wait) {
    // Commands that are not byte vectors are taken and dropped. The first byte of a packet is cut
    // off, as the decoder gets just the encoded audio behind it.
    while (auto c = rx.try_recv())
      if (auto* b = std::get_if<std::vector<std::uint8_t>>(&*c)) got.emplace_back(b->begin() + 1, b->end());
    if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got.size();
}

}  // namespace

TEST(VoiceStreams, TheMicrophoneTestHearsItselfThroughItsOwnEngine) {
  Host h;
  auto engine = new_shared_voice_engine();
  apply_voice_settings(*engine, {{"gate", 0}, {"buffer", 20}}, false, false);
  std::string error;
  // No sender is passed, so the encoded audio goes back into this engine and is heard on its own
  // output.
  auto streams = start_voice(h.host, engine, json::object(), CommandSender{}, h.poster(), error);
  ASSERT_TRUE(streams) << error;
  auto mic = h.host.stream(AudioDirection::capture);
  auto out = h.host.stream(AudioDirection::playback);
  std::vector<float> heard(480 * 2);
  double loudest = 0;
  for (int i = 0; i < 60; ++i) {
    auto t = tone(480, 440, 0.3f, i * 480);
    FakeAudioHost::feed(*mic, t.data(), 480);
    // Gives the encoder thread time to turn the block into something playable before the output
    // asks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    FakeAudioHost::feed(*out, heard.data(), 480);
    // The loudest block counts, because the first ones are silent while audio is still being
    // buffered. The tone's own level is about 0.3 / 1.41 = 0.21, far above the bound of 0.05.
    loudest = std::max(loudest, rms(heard));
  }
  EXPECT_GT(loudest, 0.05);
}

TEST(VoiceStreams, TheCallsPlaybackTeachesTheEchoCancellerWhatToRemove) {
  // The speakers play a remote voice; the microphone hears it back 20 ms
  // later. What the call sends carries much less of it with "echo" on.
  TestEncoder remote;
  std::vector<std::vector<std::uint8_t>> far_packets;
  // Five seconds of a speech-like signal: the pitch glides between 100 and 200 Hz, a second tone
  // is added above it, and 8 frames of sound alternate with 4 of silence.
  for (int i = 0; i < 250; ++i) {
    double f0 = 150 + 50 * std::sin(i * 0.2);
    auto t = tone(960, f0, 0.25f * float(i % 12 < 8), i * 960);
    auto t2 = tone(960, f0 * 3.1, 0.1f * float(i % 12 < 8), i * 960);
    for (int k = 0; k < 960; ++k) t[k] += t2[k];
    far_packets.push_back(remote.encode(t));
  }
  // Runs a complete call and returns the level of what it sent. The two runs differ in "echo"
  // alone; "noise" and "auto" are off in both so that they do not change the level being compared.
  auto run = [&](bool echo) {
    Host h;
    auto engine = new_shared_voice_engine();
    json settings = {{"gate", 0}, {"echo", echo}, {"noise", false}, {"auto", false}, {"buffer", 20}};
    apply_voice_settings(*engine, settings, false, false);
    auto [tx, rx] = request_queue();
    std::string error;
    auto streams = start_voice(h.host, engine, settings, tx, nullptr, error);
    EXPECT_TRUE(streams) << error;
    auto mic = h.host.stream(AudioDirection::capture);
    auto out = h.host.stream(AudioDirection::playback);
    std::vector<float> played, buffer(480 * 2);
    std::vector<std::vector<std::uint8_t>> sent;
    TestDecoder decoder;
    for (std::size_t f = 0; f < far_packets.size(); ++f) {
      receive_voice_packet(*engine, 9, far_packets[f]);
      for (int half = 0; half < 2; ++half) {
        FakeAudioHost::feed(*out, buffer.data(), 480);
        // The output is interleaved stereo; the left channel is kept as the sound in the room.
        for (int i = 0; i < 480; ++i) played.push_back(buffer[2 * i]);
      }
      std::vector<float> m(960);
      for (std::size_t i = 0; i < 960; ++i) {
        std::size_t at = f * 960 + i;
        // The echo is the playback 960 samples (20 ms) earlier at half level. The output for this
        // frame was fed above, so the index stays within what has been played.
        m[i] = at >= 960 ? 0.5f * played[at - 960] : 0.0f;
      }
      FakeAudioHost::feed(*mic, m.data(), 960);
      if (f > 0) wait_for_packets(rx, sent, f);  // the frame cut last time is out
    }
    std::vector<float> pcm;
    // The first 100 packets, two seconds, are left out of the measurement to give the canceller
    // time to adapt. They still go missing from the decoder in both runs alike.
    for (std::size_t i = 100; i < sent.size(); ++i) {
      auto d = decoder.decode(sent[i]);
      pcm.insert(pcm.end(), d.begin(), d.end());
    }
    return rms(pcm);
  };
  double without = run(false), with = run(true);
  // Without this, a run that sent near silence anyway could make the comparison below meaningless.
  EXPECT_GT(without, 0.02);
  // 15 dB means the level falls to less than about 1/5.6. The lower bound on the divisor covers a
  // run whose output is completely silent.
  EXPECT_GT(20 * std::log10(without / std::max(with, 1e-9)), 15.0);
}
