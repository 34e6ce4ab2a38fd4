// Two whole clients in one voice room of the loopback service: a tone in
// one microphone comes out of the other's headphones, and the time it takes
// is measured.
#include <gtest/gtest.h>

#include "audio/audio_test_support.h"
#include "audio/voice_streams.h"
#include "net/protocol.h"
#include "net/session_harness.h"

using namespace audio_test;
using nlohmann::json;

namespace {

constexpr std::int64_t VOICE_ROOM = 12;  // "Голосовой" of the demo community
constexpr std::size_t TICK = 480;        // 10 ms device buffers

// Members are destroyed in reverse order: the streams go first, then the client, and only after
// them the host and engine they were given, with the folder last.
struct Person {
  TempFolder folder;
  SharedVoiceEngine engine = new_shared_voice_engine();
  FakeAudioHost host;
  std::unique_ptr<Client> client;
  std::unique_ptr<VoiceStreams> streams;

  // Takes the event that ends each step before sending the next request. ASSERT cannot be used in
  // a constructor, so a failed step is recorded and the rest still runs; the test has to check the
  // streams itself before using them.
  Person(SessionTest& test, const SessionConfig& config, const std::string& login, const std::string& password) {
    host.add_device({AudioDirection::playback, "Динамики", {48000, 2, AudioSampleFormat::f32}, true});
    host.add_device({AudioDirection::capture, "Микрофон", {48000, 1, AudioSampleFormat::f32}, true});
    client = std::make_unique<Client>(folder.path(), config, engine);
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    client->send(join_voice_request(VOICE_ROOM, false, false, false));
    EXPECT_FALSE(client->events().next_type("voice").is_null());
    json settings = json::object();
    apply_voice_settings(*engine, settings, false, false);
    std::string error;
    streams = start_voice(host, engine, settings, client->requests(), nullptr, error);
    EXPECT_TRUE(streams && streams->input) << error;
  }
};

class TwoClients : public SessionTest {};

}  // namespace

TEST_F(TwoClients, AToneInOneMicrophoneIsHeardInTheOthersHeadphones) {
  Person alice(*this, config(), "alice", "alice-pass-1");
  Person boris(*this, config(), "boris", "boris-pass-2");
  ASSERT_TRUE(alice.streams && boris.streams);
  auto alice_mic = alice.host.stream(AudioDirection::capture);
  auto alice_out = alice.host.stream(AudioDirection::playback);
  auto boris_mic = boris.host.stream(AudioDirection::capture);
  auto boris_out = boris.host.stream(AudioDirection::playback);

  // Both sides run their devices in real time; Alice's microphone hears a
  // tone from the start of second 1.
  constexpr std::size_t onset = 48000;
  auto input = tone(48000 * 3, 440, 0.3f);
  std::fill(input.begin(), input.begin() + onset, 0.0f);
  std::vector<float> heard;
  std::vector<float> silence(TICK, 0.0f), out(TICK * 2);
  auto next = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at + TICK <= input.size(); at += TICK) {
    FakeAudioHost::feed(*alice_mic, &input[at], TICK);
    FakeAudioHost::feed(*boris_mic, silence.data(), TICK);
    // Alice's playback is pulled like a real device's, but Boris's overwrites it in the same
    // buffer on the next line, so only his output is measured.
    FakeAudioHost::feed(*alice_out, out.data(), TICK);
    FakeAudioHost::feed(*boris_out, out.data(), TICK);
    // One mono value per frame keeps an index in `heard` equal to the same moment in `input`,
    // which the delay below relies on.
    for (std::size_t i = 0; i < TICK; ++i) heard.push_back((out[2 * i] + out[2 * i + 1]) * 0.5f);
    // The deadline moves by a fixed step rather than from the current time, so one late tick is
    // caught up and the delays do not add up.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }

  // The full size stands for "not found", which the check after the loop turns into a failure.
  std::size_t first_heard = heard.size();
  for (std::size_t i = 0; i < heard.size(); ++i)
    if (std::fabs(heard[i]) > 0.02f) {
      first_heard = i;
      break;
    }
  ASSERT_LT(first_heard, heard.size()) << "Boris never heard the tone";
  EXPECT_GE(first_heard, onset);
  // At 48 samples per millisecond, a tone first heard at index 52800 gives (52800 - 48000) / 48 =
  // 100 ms.
  double delay_ms = double(first_heard - onset) / 48.0;
  std::printf("capture to playback over the loopback service: %.1f ms\n", delay_ms);
  EXPECT_LT(delay_ms, 150.0);
  // Once it arrives it keeps playing.
  EXPECT_GT(rms(std::span(heard).subspan(first_heard + 9600, 48000)), 0.05);
  EXPECT_TRUE(is_speaking(*boris.engine, service_->user_id("alice")));
}
