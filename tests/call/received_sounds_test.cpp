/*
 * Follows sounds that other people in a call trigger, from the server event to the voice engine's
 * single clip slot. Built-in sounds fill the slot at once. Space sounds arrive as Base64, are
 * decoded by a worker and enter the slot when a later frame calls play_decoded_board_sound, which
 * checks again whether they are still wanted. Voice messages share the slot and take precedence.
 * The last tests cover the user's own clips and the ringtone on a fake audio host.
 */
#include "call/received_sounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/main_layout_test_app.h"
#include "audio/audio_test_support.h"
#include "audio/ringtone.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "call/sound_handles.h"
#include "state/fake_controls.h"
#include "state/model_refresh.h"
#include "state/voice_decode.h"

using nlohmann::json;

namespace {

// Makes a non-null handle to a type whose definition is not needed. What it owns is an int, so the
// deleter casts back before deleting; the pointer may be compared with null but must not be
// dereferenced.
template <class T>
std::shared_ptr<T> opaque_handle() {
  return std::shared_ptr<T>(reinterpret_cast<T*>(new int(0)), [](T* p) { delete reinterpret_cast<int*>(p); });
}

using namespace std::chrono_literals;

// A packet lasts 20 ms, so 50 packets make one second and 300 make six.
std::string space_sound_base64(std::size_t packets) {
  std::vector<NoteBytes> silence(packets, NoteBytes{0xF8, 0xFF, 0xFE});
  return base64_encode(write_ogg_opus(silence).get());
}

// Runs the frame update's part until the space sound being decoded is played
// or dropped.
void settle(AppState& app) {
  // Gives the worker at least four seconds (2000 waits of 2 ms), so a stuck one fails the test
  // instead of hanging it.
  for (int i = 0; i < 2000 && play_decoded_board_sound(app); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_FALSE(app.board_sound_decode) << "the worker never finished";
}

// Keeps the record's worker inside a voice-message decode until released, so
// a test can see what the interface does while the worker is busy.
struct BusyWorker {
  // "entered" tells the test that the worker has arrived; "release" lets it go on.
  std::promise<void> entered, release;
  bool released = false;
  // May be called more than once: setting a promise a second time would throw, so the exchange
  // lets the first call through and ignores later ones.
  void free() {
    if (!std::exchange(released, true)) release.set_value();
  }
  // Releases the worker at the end of the scope, even when a failed assertion leaves it early.
  ~BusyWorker() { free(); }
  explicit BusyWorker(AppState& app) {
    // The future is shared because the lambda is stored in a copyable function, and a plain future
    // cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    fakes_of(app).read_ogg_opus = [this, released](const std::vector<std::uint8_t>&, int) {
      entered.set_value();
      released.wait();
      return std::optional<std::vector<float>>();
    };
    start_voice_decode(app, std::string(40, 'm'), false, {1}, 60);
    // Waits until the worker is really inside the decode. Otherwise a sound started next could be
    // decoded before the worker is held.
    entered.get_future().wait();
  }
};

// A user in call room 12 with one stereo playback device and user 3 blocked.
class ReceivedSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    host.add_device({AudioDirection::playback, std::string("Колонки"), {48000, 2, AudioSampleFormat::f32}, true});
    app().call_room = 12;
    app().call_streams = opaque_handle<CallStreams>();
    app().server_state = json{{"blocked", json::array({3})}};
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t.app; }
  // Returns a copy taken under the lock, so a test can inspect it while holding nothing.
  std::optional<SoundClip> clip() {
    std::lock_guard held(app().voice_engine->lock);
    return app().voice_engine->clip;
  }
  // The defaults describe a sound that should play: sent by someone not blocked, into the current
  // room.
  json sound(json id, std::int64_t uid = 2, std::int64_t room = 12) {
    return json{{"t", "sound"}, {"room", room}, {"uid", uid}, {"sound", id}};
  }

  FakeAudioHost host;
  ScreenTestApp t;
};

}  // namespace

TEST(ReceivedSoundRules, GainAndBuiltinIds) {
  struct Case {
    json settings;
    float gain;
  } gains[] = {{json::object(), 0.6f},       {{{"sound_gain", 0}}, 0.0f},    {{{"sound_gain", 150}}, 1.0f},
               {{{"sound_gain", -4}}, 0.0f}, {{{"sound_gain", "80"}}, 0.6f}, {{{"sound_gain", 35}}, 0.35f}};
  // The setting is a percentage clamped to 0 to 100. A missing value or one of the wrong type,
  // such as the text "80", gives 0.6.
  for (auto& c : gains) EXPECT_FLOAT_EQ(received_sound_gain(c.settings), c.gain) << c.settings.dump();
  // The preset is -id - 1, so -1 to -6 map to 0 to 5; other ids and non-numbers give none.
  EXPECT_EQ(builtin_sound_preset(-1), 0u);
  EXPECT_EQ(builtin_sound_preset(-6), 5u);
  EXPECT_FALSE(builtin_sound_preset(-7));
  EXPECT_FALSE(builtin_sound_preset(0));
  EXPECT_FALSE(builtin_sound_preset("-1"));
  EXPECT_FALSE(builtin_sound_preset(json()));
}

TEST_F(ReceivedSounds, BuiltinSoundsPlayAtTheUsersGain) {
  app().settings["sound_gain"] = 40;
  play_received_sound(app(), sound(-6));
  auto c = clip();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, "fx");
  EXPECT_FLOAT_EQ(c->volume, 0.4f);
  EXPECT_EQ(c->samples, synth_ui_sound(5));
  // A second one restarts the slot with itself.
  play_received_sound(app(), sound(-1));
  EXPECT_EQ(clip()->samples, synth_ui_sound(0));
  // Position 0 shows that the new sound plays from its start and does not inherit the progress of
  // the one it replaced.
  EXPECT_EQ(clip()->position, 0u);
}

TEST_F(ReceivedSounds, SoundsNotForThisCallOrNotWantedAreIgnored) {
  json data_sound = sound(-7);
  data_sound["data"] = space_sound_base64(300);  // 6 s: longer than a board sound may be
  struct Case {
    const char* name;
    std::function<void(AppState&)> change;
    json event;
  } cases[] = {
      {"another room", [](AppState&) {}, sound(-1, 2, 13)},
      {"room as text", [](AppState&) {}, json{{"t", "sound"}, {"room", "12"}, {"uid", 2}, {"sound", -1}}},
      {"not in a call", [](AppState& a) { a.call_room = 0; }, sound(-1, 2, 0)},
      {"deafened", [](AppState& a) { a.deafened = true; }, sound(-1)},
      {"no call streams", [](AppState& a) { a.call_streams.reset(); }, sound(-1)},
      {"sounds off", [](AppState& a) { a.settings["sounds_off"] = true; }, sound(-1)},
      {"blocked sender", [](AppState&) {}, sound(-1, 3)},
      {"gain 0", [](AppState& a) { a.settings["sound_gain"] = 0; }, sound(-1)},
      {"space sound without data", [](AppState&) {}, sound(-7)},
      {"space sound of bad Base64", [](AppState&) {}, json{{"t", "sound"}, {"room", 12}, {"sound", 9}, {"data", "@@"}}},
      {"space sound over 5 s", [](AppState&) {}, data_sound},
  };
  // Each case breaks one condition in an app of its own. "Not in a call" sends room 0 on purpose:
  // it equals call_room, so comparing the rooms alone would let it through.
  for (auto& c : cases) {
    ScreenTestApp fresh;
    AppState& a = *fresh.app;
    a.call_room = 12;
    a.call_streams = opaque_handle<CallStreams>();
    a.server_state = json{{"blocked", json::array({3})}};
    a.model.rebuild(a.server_state);
    c.change(a);
    play_received_sound(a, c.event);
    // Needed for the space sounds, whose rejection may come from the worker; with nothing pending
    // it returns at once.
    settle(a);
    std::lock_guard held(a.voice_engine->lock);
    EXPECT_FALSE(a.voice_engine->clip) << c.name;
    // Other people's sounds fail silently, as the user did not ask for them.
    EXPECT_FALSE(a.notice) << c.name;
  }
}

TEST_F(ReceivedSounds, SpaceSoundsAreDecodedAndGiveWayToAVoiceMessage) {
  json event = sound(9);
  event["data"] = space_sound_base64(50);
  play_received_sound(app(), event);
  EXPECT_FALSE(clip());  // decoded aside, played by a later frame
  settle(app());
  ASSERT_TRUE(clip());
  // 312 samples fewer than 50 * 960 = 48000, which leaves 47688.
  EXPECT_EQ(clip()->samples.size(), 50u * 960 - 312);
  // The clip holds no spare memory beyond its samples.
  EXPECT_EQ(clip()->samples.capacity(), clip()->samples.size());
  EXPECT_FLOAT_EQ(clip()->volume, 0.6f);

  play_sound_clip(*app().voice_engine, std::string(40, 'v'), std::vector<float>(48000, 0.1f), 1.0f);
  play_received_sound(app(), sound(-2));
  // The built-in sound is dropped while a voice message occupies the slot, though it would have
  // replaced another received sound.
  EXPECT_EQ(clip()->id, std::string(40, 'v'));
}

TEST_F(ReceivedSounds, AHostileSpaceSoundLeavesTheInterfaceAtOnceAndIsDroppedSilently) {
  // 55,555 empty pages, each opening a stream of its own: 1.5 MB.
  json event = sound(9);
  event["data"] = base64_encode(audio_test::empty_pages_of_new_streams(55'555));
  {
    BusyWorker busy(app());
    // The worker is held elsewhere: a call that decoded here would never return.
    for (int i = 0; i < 3; ++i) play_received_sound(app(), event);
    EXPECT_FALSE(clip());
    EXPECT_EQ(sound_decoder(app()).waiting(), 1u);  // three plays, one file kept
  }
  // Leaving the block above freed the worker, so the kept file is now decoded and rejected.
  settle(app());
  EXPECT_FALSE(clip());
  EXPECT_FALSE(app().notice);
  EXPECT_EQ(sound_decoder(app()).waiting(), 0u);

  // Longer than any file the reader takes: not even copied.
  event["data"] = std::string(RECEIVED_SOUND_MAX_BASE64 + 4, 'A');
  play_received_sound(app(), event);
  // The length is checked before any decode is set up, so not even a pending entry appears.
  EXPECT_FALSE(app().board_sound_decode);
}

TEST_F(ReceivedSounds, ADecodedSpaceSoundPlaysOnlyIfItIsStillWanted) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> change;
    bool plays;
  } cases[] = {
      {"nothing changed", [](AppState&) {}, true},
      {"left the call", [](AppState& a) { a.call_room = 0; }, false},
      {"moved to another call", [](AppState& a) { a.call_room = 13; }, false},
      {"deafened", [](AppState& a) { a.deafened = true; }, false},
      {"sounds off", [](AppState& a) { a.settings["sounds_off"] = true; }, false},
      {"sender blocked",
       [](AppState& a) {
         a.server_state["blocked"].push_back(2);
         refresh_model(a);
       },
       false},
      {"a voice message started",
       [](AppState& a) { play_sound_clip(*a.voice_engine, std::string(40, 'v'), std::vector<float>(960), 1.0f); },
       false},
  };
  for (auto& c : cases) {
    ScreenTestApp fresh;
    AppState& a = *fresh.app;
    a.call_room = 12;
    a.call_streams = opaque_handle<CallStreams>();
    a.server_state = json{{"blocked", json::array({3})}};
    refresh_model(a);
    json event = sound(9);
    event["data"] = space_sound_base64(10);
    play_received_sound(a, event);
    // The change falls between arrival and playing. However fast the worker is, its result waits
    // until settle picks it up, so the outcome does not depend on timing.
    c.change(a);
    settle(a);
    std::lock_guard held(a.voice_engine->lock);
    // In the voice message case the slot is filled, but by another clip; the id "fx" tells the two
    // apart.
    const bool played = a.voice_engine->clip && a.voice_engine->clip->id == "fx";
    EXPECT_EQ(played, c.plays) << c.name;
    EXPECT_FALSE(a.notice) << c.name;
  }
}

TEST_F(ReceivedSounds, ABuiltinSoundIsNotOvertakenByAnOlderSpaceSound) {
  json event = sound(9);
  event["data"] = space_sound_base64(50);
  {
    BusyWorker busy(app());
    play_received_sound(app(), event);
    // Arrives later but plays at once, while the space sound is still stuck behind the held
    // worker. When that decode ends, its result must not replace the newer sound.
    play_received_sound(app(), sound(-3));
  }
  settle(app());
  ASSERT_TRUE(clip());
  EXPECT_EQ(clip()->samples, synth_ui_sound(2));
}

TEST_F(ReceivedSounds, ASoundThatHasEndedLeavesTheCallsSlot) {
  play_received_sound(app(), sound(-1));
  {
    // The inner block gives the lock back before clip() takes it again.
    std::lock_guard held(app().voice_engine->lock);
    ASSERT_TRUE(app().voice_engine->clip);
    app().voice_engine->clip->position = app().voice_engine->clip->samples.size() / 2;
  }
  play_decoded_board_sound(app());
  EXPECT_TRUE(clip());  // still playing
  {
    std::lock_guard held(app().voice_engine->lock);
    // A clip counts as ended when its position reaches the number of samples; halfway through, it
    // had to stay.
    app().voice_engine->clip->position = app().voice_engine->clip->samples.size();
  }
  play_decoded_board_sound(app());
  EXPECT_FALSE(clip());
}

TEST_F(ReceivedSounds, OwnClipsUseTheCallOutputOrOpenOneOutsideACall) {
  ensure_sound_output(app(), host, "preview", std::vector<float>(4800, 0.2f));
  EXPECT_FALSE(app().sound_output);  // the call's own output plays it
  EXPECT_EQ(clip()->id, "preview");
  // Own clips play at full volume, not at the gain for received sounds.
  EXPECT_FLOAT_EQ(clip()->volume, 1.0f);

  app().deafened = true;
  ensure_sound_output(app(), host, "preview", std::vector<float>(10));
  EXPECT_EQ(app().notice->text, "Сначала включите звук");

  app().deafened = false;
  // With no call and no streams there is no output to borrow, so the next clip has to open one.
  app().call_room = 0;
  app().call_streams.reset();
  ensure_sound_output(app(), host, "note", std::vector<float>(4800, 0.2f));
  ASSERT_TRUE(app().sound_output);
  EXPECT_TRUE(sound_output_playing(app()));
  EXPECT_EQ(playing_sound_clip(app())->id, "note");
  // Played out through the real playback callback, the output is idle again.
  auto out = host.stream(AudioDirection::playback);
  std::vector<float> buffer(960 * 2);
  // Five blocks of 960 frames use up the 4800 samples, and the sixth runs past the end.
  for (int i = 0; i < 6; ++i) FakeAudioHost::feed(*out, buffer.data(), 960);
  EXPECT_FALSE(sound_output_playing(app()));

  host.clear_devices();
  // The old output is dropped so that a new one must be opened, and the old notice so that its
  // text cannot satisfy the check.
  app().sound_output.reset();
  app().notice.reset();
  ensure_sound_output(app(), host, "note", std::vector<float>(10));
  EXPECT_EQ(app().notice->text, "Нет устройства вывода");
}

TEST_F(ReceivedSounds, TheRingtoneIsKeptWithTheTimeItStarted) {
  start_call_ringtone(app(), host, false);
  ASSERT_TRUE(app().ringtone);
  EXPECT_TRUE(app().ringtone->player.stream);
  // The start time comes from the test's clock, not from the system's.
  EXPECT_EQ(app().ringtone->started, t.now);
  EXPECT_EQ(host.open_streams(), 1u);
  app().ringtone.reset();
  // Dropping the ringtone is all it takes to close its stream.
  EXPECT_EQ(host.open_streams(), 0u);
  start_call_ringtone(app(), host, true);
  // With the last argument true the ringtone is still recorded, but no stream is opened for it.
  EXPECT_FALSE(app().ringtone->player.stream);
}
