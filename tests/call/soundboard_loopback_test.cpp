// The soundboard between two whole clients in the demo voice room: alice
// clicks a tile of her soundboard, her request travels through the network
// client to the loopback service, which relays it to the room, and boris's
// record plays it on his call output. A sound alice adds to her space from a
// WAV file is offered to her and heard by boris the same way.
#include <gtest/gtest.h>

#include <cmath>

#include "app/dispatcher.h"
#include "app/main_layout_test_app.h"
#include "audio/audio_test_support.h"
#include "audio/ringtone.h"
#include "call/received_sounds.h"
#include "call/soundboard.h"
#include "net/protocol.h"
#include "net/session_harness.h"
#include "platform/file_dialog.h"
#include "ui/headless_frame.h"
#include "audio/wav_file.h"

using nlohmann::json;

namespace {

constexpr std::int64_t VOICE_ROOM = 12;  // "Голосовой" of the demo community, space 1

template <class T>
std::shared_ptr<T> opaque_handle() {
  return std::shared_ptr<T>(reinterpret_cast<T*>(new int(0)), [](T* p) { delete reinterpret_cast<int*>(p); });
}

class OneFile : public FileDialog {
 public:
  std::string path;
  std::optional<std::string> open_file(const std::string&, const std::optional<FileDialogFilter>&) override {
    return path;
  }
  std::vector<std::string> open_files(const std::string&) override { return {}; }
  std::optional<std::string> save_file(const std::string&, const std::string&) override { return std::nullopt; }
};

// One person: the network client in the voice room, and a record of the
// interface whose requests the test hands to that client.
struct Person {
  TempFolder folder;
  std::unique_ptr<Client> client;
  ScreenTestApp ui_app;
  FakeAudioHost host;
  std::unique_ptr<VoiceStreams> output;

  Person(const SessionConfig& config, const std::string& login, const std::string& password) {
    client = std::make_unique<Client>(folder.path(), config);
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    client->send(join_voice_request(VOICE_ROOM, false, false, false));
    EXPECT_FALSE(client->events().next_type("voice").is_null());
    AppState& a = app();
    a.is_online = true;
    a.current_space = 1;
    a.call_room = VOICE_ROOM;
    a.call_streams = opaque_handle<CallStreams>();
    fakes_of(a).play_received_sound = [](AppState& s, const json& e) { play_received_sound(s, e); };
    // Joining hands the record call streams of its own; the output below
    // mixes the shared engine.
    fakes_of(a).start_voice = [](AppState&) {
      VoiceStart started;
      started.streams = opaque_handle<CallStreams>();
      return started;
    };
    // The call's own output: the shared engine's mix into a fake device.
    host.add_device({AudioDirection::playback, std::string("Динамики"), {48000, 2, AudioSampleFormat::f32}, true});
    host.add_device({AudioDirection::capture, std::string("Микрофон"), {48000, 1, AudioSampleFormat::f32}, true});
    apply_voice_settings(a.voice_engine, a.settings);
    std::string error;
    output = start_voice(host, a.voice_engine, json::object(), CommandSender(), nullptr, error);
    EXPECT_TRUE(output) << error;
  }
  AppState& app() { return *ui_app.app; }

  // Hands what the interface queued to the network client.
  void forward_requests() {
    while (auto command = ui_app.requests.try_recv()) client->send_command(std::move(*command));
  }
  // Applies every server message that arrived, as the frame update does.
  void apply_events() {
    const auto events = client->events().all();
    for (; applied < events.size(); ++applied) {
      const json& e = events[applied];
      if (e.value("t", "") == "error") ADD_FAILURE() << e.dump();
      handle_server_event(app(), e);
    }
  }
  std::size_t applied = 0;
  // What the call output plays next, left channel.
  std::vector<float> play(std::size_t frames) {
    auto out = host.stream(AudioDirection::playback);
    std::vector<float> buffer(480 * 2), left;
    for (std::size_t done = 0; done < frames; done += 480) {
      FakeAudioHost::feed(*out, buffer.data(), 480);
      for (std::size_t i = 0; i < 480; ++i) left.push_back(buffer[2 * i]);
    }
    return left;
  }
};

double rms(const std::vector<float>& s) {
  double sum = 0;
  for (float x : s) sum += double(x) * x;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

class SoundboardBetweenClients : public SessionTest {
 protected:
  bool click(Person& p, std::string_view kind, std::string_view text) {
    ui.frame([&] { draw_soundboard_dialog(p.app(), p.host, kind, 500); });
    const DrawnText* at = ui.find_text(text);
    if (!at) return false;
    ui.click_at({at->pos.x + 2, at->pos.y + 4}, [&] { draw_soundboard_dialog(p.app(), p.host, kind, 500); });
    return true;
  }
  // Waits until the record holds a sound clip, applying what arrives and, as
  // the frame update does, playing a space sound once it is decoded.
  bool wait_for_clip(Person& p) {
    for (int i = 0; i < 300; ++i) {
      p.apply_events();
      play_decoded_board_sound(p.app());
      {
        std::lock_guard held(p.app().voice_engine->lock);
        if (p.app().voice_engine->clip) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  HeadlessFrame ui;
};

}  // namespace

TEST_F(SoundboardBetweenClients, ABuiltinSoundPlayedByOneIsHeardByTheOther) {
  Person alice(config(), "alice", "alice-pass-1");
  Person boris(config(), "boris", "boris-pass-2");
  alice.apply_events();
  boris.apply_events();
  const double before = rms(boris.play(4800));
  EXPECT_LT(before, 1e-4);

  ASSERT_TRUE(click(alice, "soundboard", "Победа"));
  alice.forward_requests();
  ASSERT_TRUE(wait_for_clip(boris)) << "no sound reached boris";
  // At the default 60 % the preset's own samples come out of the mixer.
  const auto preset = synth_ui_sound(1);
  const auto heard = boris.play(preset.size());
  EXPECT_NEAR(rms(heard), rms(preset) * 0.6, rms(preset) * 0.6 * 0.1);
  // Alice hears her own sound as the room does: the service sends it to her too.
  EXPECT_TRUE(wait_for_clip(alice));
}

TEST_F(SoundboardBetweenClients, ASoundAddedFromAWavFileIsOfferedAndHeard) {
  Person alice(config(), "alice", "alice-pass-1");
  Person boris(config(), "boris", "boris-pass-2");
  alice.apply_events();
  boris.apply_events();
  // Alice owns "Кестрел-клуб": she adds a 0.5 s 660 Hz sound to it.
  auto dialog = std::make_shared<OneFile>();
  dialog->path = (home_.path() / "ping.wav").string();
  audio_test::write_wav(dialog->path, audio_test::tone(24000, 660, 0.4f));
  fakes_of(alice.app()).file_dialog = dialog;
  alice.app().current_space = 1;
  alice.app().dialog_kind = "sound_manage";
  alice.app().dialog_texts[0] = "Пинг";
  ASSERT_TRUE(click(alice, "sound_manage", "Выбрать WAV и добавить"));
  alice.forward_requests();
  // The new state lists it; the soundboard offers it under its name.
  for (int i = 0; i < 300 && space_sounds(alice.app().model, 1).empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    alice.apply_events();
  }
  ASSERT_EQ(space_sounds(alice.app().model, 1).size(), 1u);
  ASSERT_TRUE(click(alice, "soundboard", "Пинг"));
  alice.forward_requests();
  ASSERT_TRUE(wait_for_clip(boris));
  const auto heard = boris.play(24000);
  double first = -1, last = -1;
  int cycles = -1;
  for (std::size_t i = 2400; i < 21000; ++i)
    if (heard[i - 1] < 0 && heard[i] >= 0) {
      double at = (i - 1) + heard[i - 1] / (heard[i - 1] - heard[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  ASSERT_GT(cycles, 10);
  EXPECT_NEAR(cycles * 48000.0 / (last - first), 660.0, 6.6);

  // Dropping it asks first, then the state no longer lists it.
  alice.app().dialog_kind = "sound_manage";
  ASSERT_TRUE(click(alice, "sound_manage", "Удалить · Пинг"));
  EXPECT_EQ(alice.app().dialog_kind, "confirm");
}
