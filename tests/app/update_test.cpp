/*
 * Drives the client's per-frame update one frame at a time, with a clock that the tests move by
 * hand. Service messages go in either directly through handle_server_event or through the event
 * queue, which the next frame empties. Results are read from the app's state, from the requests it
 * queued and from the repaint delays it asked for. Reading the queued requests with sent() also
 * removes them, so tests call it after their setup to drop what that caused. Most tests sign in
 * first, as rooms, rights and people come from the sample state.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <algorithm>
#include <fstream>

#include "base/base64.h"
#include "state/actions.h"
#include "media/video_frame_store.h"
#include "app/dispatcher.h"
#include "app/single_instance.h"
#include "app/update.h"
#include "call/call_controls.h"
#include "call/stream_views.h"
#include "state/settings.h"
#include "state/voice_decode.h"
#include "dialogs/dialog_layer.h"
#include "ui/headless_frame.h"
#include "app_fixture.h"

using namespace std::chrono_literals;

class Update : public AppFixture {
 protected:
  // The base class has to go first, since it prepares the app that the recorder is attached to.
  // One test calls this again to start over.
  void SetUp() override {
    AppFixture::SetUp();
    app->gui.request_repaint_after = [this](double seconds) { repaints.push_back(seconds); };
  }
  // The delays are cleared first, so the list holds only what the latest frame asked for.
  void frame() {
    repaints.clear();
    ui.frame([&] { update_app(*app); });
  }
  // Modifiers go down before the key and come up after it, so the key is seen together with them.
  // The release gets its own frame, which makes the next call a new press and means two frames
  // have passed on return.
  void press(ImGuiKey key, bool ctrl, bool shift = false) {
    if (ctrl) ui.key(ImGuiMod_Ctrl, true);
    if (shift) ui.key(ImGuiMod_Shift, true);
    ui.key(key, true);
    frame();
    ui.key(key, false);
    if (ctrl) ui.key(ImGuiMod_Ctrl, false);
    if (shift) ui.key(ImGuiMod_Shift, false);
    frame();
  }
  // As the session forwards a message of the service.
  void post(Json event) { post_media_event(app->events, UiEvent(std::move(event))); }
  // The space and room are put into the settings before the state arrives, and later steps rely on
  // room 10 being the open one. The last call drops the requests made on the way.
  void sign_in() {
    handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
    app->settings["space"] = 5;
    app->settings["room"] = 10;
    handle_server_event(*app, sample_state());
    sent();
  }
  // Compares with a tiny tolerance, because the delays are fractions of a second held as doubles.
  bool repainted_after(double seconds) const {
    return std::any_of(repaints.begin(), repaints.end(), [&](double s) { return std::abs(s - seconds) < 1e-9; });
  }

  HeadlessFrame ui;
  std::vector<double> repaints;
};

TEST_F(Update, OneFrameAppliesEveryQueuedEvent) {
  sign_in();
  // The count shows that a frame has no small limit on events, and the final value of 150 that
  // they are applied in order. The history queued last has to arrive in the same frame.
  for (int i = 1; i <= 150; ++i) post(Json{{"t", "pong"}, {"ms", i}});
  post(Json{{"t", "history"}, {"room", 10}, {"list", {message(1, 2, "a")}}});
  frame();
  EXPECT_EQ(app->last_pong_ms, 150);
  EXPECT_EQ(app->room_messages.size(), 1u);
  EXPECT_EQ(app->event_rx.waiting(), 0u);
}

TEST_F(Update, DownloadedImagesBecomeTexturesOnlyForMessagesOfTheOpenList) {
  sign_in();
  // The first id is attached to a message of the open room, the second to none. Both get the same
  // valid picture, so only the list can make the difference.
  const std::string shown(40, 's'), other(40, 'o');
  Json with_file = message(1, 2, "");
  with_file["file"] = shown;
  handle_server_event(*app, Json{{"t", "history"}, {"room", 10}, {"list", {with_file}}});
  // A 1x1 PNG.
  auto png =
      decode_base64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  ASSERT_TRUE(png);
  post_media_event(app->events, ImageEvent{shown, *png});
  post_media_event(app->events, ImageEvent{other, *png});
  frame();
  EXPECT_NE(app->textures.find(shown), nullptr);
  EXPECT_EQ(app->textures.find(other), nullptr);
}

TEST_F(Update, VoiceMessagesPlayOnlyWhenAwaited) {
  sign_in();
  const std::string id(40, 'v');
  Json note = message(1, 2, "");
  note["file"] = id;
  handle_server_event(*app, Json{{"t", "history"}, {"room", 10}, {"list", {note}}});
  int played = 0;
  // The number of bytes picks the outcome: three decode to 960 samples, any other number fails.
  fakes_of(*app).read_ogg_opus = [](const std::vector<std::uint8_t>& bytes, int max_seconds) {
    EXPECT_EQ(max_seconds, 60);
    return bytes.size() == 3 ? std::optional<std::vector<float>>(std::vector<float>(960)) : std::nullopt;
  };
  fakes_of(*app).ensure_sound_output = [&](AppState&, const std::string& media, std::vector<float>) {
    EXPECT_EQ(media, id);
    ++played;
  };
  app->awaited_voice_message = id;
  // A recording nobody waits for is dropped, and the awaited id stays set for the right one.
  post_media_event(app->events, VoiceMessageEvent{std::string(40, 'x'), {1, 2, 3}});
  frame();
  EXPECT_EQ(app->awaited_voice_message, id);
  EXPECT_EQ(played, 0);
  // The recording is decoded aside: the row keeps its "Загрузка…" meanwhile.
  auto frames_until_decoded = [&] {
    frame();
    // The decoder runs on another thread in real time, so the fake clock does not help. The loop
    // allows about two seconds: 400 turns of 5 ms.
    for (int i = 0; i < 400 && app->voice_decode; ++i) {
      std::this_thread::sleep_for(5ms);
      frame();
    }
  };
  // Two bytes make the decoder fail, which ends the waiting and shows the notice.
  post_media_event(app->events, VoiceMessageEvent{id, {1, 2}});
  frames_until_decoded();
  EXPECT_TRUE(app->awaited_voice_message.empty());
  EXPECT_EQ(app->notice->text, "Нужна запись Kestrune в формате Ogg/Opus");
  // The failed attempt has cleared the id, so it has to be set again before the good recording
  // comes.
  app->awaited_voice_message = id;
  post_media_event(app->events, VoiceMessageEvent{id, {1, 2, 3}});
  frames_until_decoded();
  EXPECT_EQ(played, 1);
}

TEST_F(Update, AVoiceMessageStoppedWhileItIsDecodedDoesNotPlay) {
  sign_in();
  const std::string id(40, 'w');
  Json note = message(1, 2, "");
  note["file"] = id;
  handle_server_event(*app, Json{{"t", "history"}, {"room", 10}, {"list", {note}}});
  // The promise holds the decoder back until the test lets it go, so the stop is certain to fall
  // in the middle of decoding.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  fakes_of(*app).read_ogg_opus = [released](const std::vector<std::uint8_t>&, int) {
    released.wait();
    return std::optional<std::vector<float>>(std::vector<float>(960));
  };
  int played = 0;
  fakes_of(*app).ensure_sound_output = [&](AppState&, const std::string&, std::vector<float>) { ++played; };
  app->awaited_voice_message = id;
  post_media_event(app->events, VoiceMessageEvent{id, {1}});
  frame();  // the frame does not wait for the decoder
  EXPECT_EQ(app->awaited_voice_message, id);
  EXPECT_TRUE(app->voice_decode);
  stop_voice_message(*app);
  // Only now may the decoder finish, after the stop. The frames below give its late result about
  // 100 ms to arrive, and it must not be played.
  release.set_value();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(5ms);
    frame();
  }
  EXPECT_EQ(played, 0);
}

TEST_F(Update, IncomingRingEndsUnansweredAfterFortySeconds) {
  sign_in();
  int declines = 0;
  fakes_of(*app).send_decline_call = [&](AppState&) { ++declines; };
  open_dialog(*app, "ring", Json{{"user", 2}, {"room", 14}});
  app->ringtone = opaque_handle<RingtoneStream>();
  app->ringing_since = fake_now;
  // At 39.9 s the call still rings. The repaint is asked for after 40 ms, sooner than the 100 ms
  // that remain.
  advance(39'900ms);
  frame();
  EXPECT_EQ(app->dialog_kind, "ring");
  EXPECT_TRUE(repainted_after(0.040));
  // Exactly forty seconds already count as over.
  advance(100ms);
  frame();
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_FALSE(app->ringtone);
  EXPECT_EQ(app->notice->text, "Пропущенный звонок");
  // A missed call ends only on this side: no decline is sent to the service.
  EXPECT_EQ(declines, 0);
}

TEST_F(Update, OutgoingRingGivesUpAfterFortySeconds) {
  sign_in();
  // The user enters the room first and then rings someone there, which makes this the calling
  // side. The requests are dropped so that the leaving below stands out.
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 14}});
  handle_server_event(*app, Json{{"t", "ringing"}, {"room", 14}, {"call", "c"}, {"user", 2}});
  sent();
  advance(39s);
  frame();
  EXPECT_EQ(app->call_room, 14);
  // The call's rings and clock are watched by the shell, not repainted for.
  EXPECT_TRUE(repainted_after(1.0));
  EXPECT_FALSE(repainted_after(0.065));
  advance(1s);
  frame();
  EXPECT_EQ(app->call_room, 0);
  EXPECT_EQ(app->notice->text, "Нет ответа");
  auto requests = sent();
  ASSERT_FALSE(requests.empty());
  // Giving up leaves the call, which is sent as a voice request for room 0.
  EXPECT_EQ(requests.back()["t"], "voice");
  EXPECT_EQ(requests.back()["room"], 0);
  EXPECT_TRUE(repainted_after(1.0));
}

TEST_F(Update, TypingMarksExpireAfterFourSeconds) {
  sign_in();
  handle_server_event(*app, Json{{"t", "typing"}, {"room", 10}, {"user", 2}});
  // The mark survives 3,999 ms and is gone at exactly 4,000.
  advance(3'999ms);
  frame();
  EXPECT_TRUE(app->typing_seen.count(2));
  advance(1ms);
  frame();
  EXPECT_FALSE(app->typing_seen.count(2));
}

TEST_F(Update, ArtKeysGoOutTwelveAFrameAndAreForgottenWhenTheQueueRefusesThem) {
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) {
    // Numbers below ten get a leading zero, so the thirty keys are distinct and equally long, 65
    // characters each.
    std::string key = "a" + std::string(62, 'k') + (i < 10 ? "0" : "") + std::to_string(i);
    keys.push_back(key);
    emote_texture(*app, key);
    emote_texture(*app, key);  // asked for twice, queued once
  }
  ASSERT_EQ(app->textures.art_queue.size(), 30u);
  // Thirty keys leave as 12, 12 and 6. The fourth frame has nothing left and adds no batch.
  std::vector<std::size_t> batches;
  for (int i = 0; i < 4; ++i) {
    frame();
    for (const Json& request : sent())
      if (request["t"] == "art") batches.push_back(request["keys"].size());
  }
  EXPECT_EQ(batches, (std::vector<std::size_t>{12, 12, 6}));

  // The capacity is set before SetUp, so the app starts over with a queue that refuses every
  // request. The key must then leave both the waiting list and the set of requested ones, or it
  // would never be asked for again.
  queue_capacity = 0;
  SetUp();
  emote_texture(*app, keys[0]);
  frame();
  EXPECT_TRUE(app->textures.art_queue.empty());
  EXPECT_FALSE(app->textures.art_requested.count(keys[0]));  // asked again when next drawn
  emote_texture(*app, keys[0]);
  EXPECT_EQ(app->textures.art_queue.size(), 1u);
}

TEST_F(Update, WindowShortcutsOpenTheirDialogsOnlyWhenNoneIsOpen) {
  sign_in();
  press(ImGuiKey_K, true);
  EXPECT_EQ(app->dialog_kind, "quick");
  close_dialog(*app);
  press(ImGuiKey_Comma, true);
  EXPECT_EQ(app->dialog_kind, "settings");
  // The settings are still open, so Ctrl+K must not replace them.
  press(ImGuiKey_K, true);
  EXPECT_EQ(app->dialog_kind, "settings");
  close_dialog(*app);
  frame();

  press(ImGuiKey_F, true, true);
  EXPECT_EQ(app->dialog_kind, "find");
  EXPECT_EQ(app->dialog_data["all"], true);
  close_dialog(*app);
  open_space(*app, 6);  // a conversation: never all rooms
  press(ImGuiKey_F, true, true);
  EXPECT_EQ(app->dialog_data["all"], false);
  close_dialog(*app);
  // With no room open there is nothing to search, and Ctrl+F opens no dialog.
  open_room(*app, 0);
  press(ImGuiKey_F, true);
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(Update, ShortcutDialogsTakeTheKeyboardSoTypedTextAndEnterLandInTheirField) {
  sign_in();
  // Ctrl+K, then typing straight away: the switcher's field has the keyboard.
  press(ImGuiKey_K, true);
  ASSERT_EQ(app->dialog_kind, "quick");
  ui.type_text("фл");
  frame();
  frame();
  EXPECT_EQ(app->dialog_texts[0], "фл");
  press(ImGuiKey_Enter, false);
  frame();
  // Enter took the switcher's match for the typed letters, room 11, and closed the dialog.
  EXPECT_EQ(app->current_room, 11);
  EXPECT_TRUE(app->dialog_kind.empty());
  // Drops the requests caused by changing the room, so that the check below sees only those of the
  // search.
  sent();

  // Ctrl+F: the search field has it, and Enter searches.
  press(ImGuiKey_F, true);
  ASSERT_EQ(app->dialog_kind, "find");
  ui.type_text("кот");
  frame();
  frame();
  EXPECT_EQ(app->dialog_texts[0], "кот");
  press(ImGuiKey_Enter, false);
  frame();
  bool searched = false;
  // The search may be sent along with other requests, so any position counts. Reading with a
  // default copes with requests that lack one of the fields.
  for (const Json& request : sent())
    searched |= request.value("t", "") == "find_posts" && request.value("query", "") == "кот";
  EXPECT_TRUE(searched);
}

TEST_F(Update, HandedOverJoinCodeWaitsUntilOnlineThenOpensTheAddServerDialog) {
  std::filesystem::create_directories(data.folder());
  std::ofstream(data.folder() / "invitation.txt") << "Ab3dEf7hJk9m";
  int focused = 0;
  app->gui.focus_main_window = [&] { ++focused; };
  // Still offline: the file is taken and the window comes forward at once, but the code is only
  // kept for later.
  frame();
  EXPECT_EQ(app->pending_join_code, "Ab3dEf7hJk9m");
  EXPECT_EQ(focused, 1);
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_FALSE(std::filesystem::exists(data.folder() / "invitation.txt"));

  sign_in();
  frame();  // not due yet
  EXPECT_TRUE(app->dialog_kind.empty());
  // After 650 ms the next look is due, and with the user online the waiting code opens the dialog.
  // It is used up by that and fills the second text field.
  advance(650ms);
  frame();
  EXPECT_EQ(app->dialog_kind, "new");
  EXPECT_EQ(app->dialog_data["topic"], "Ab3dEf7hJk9m");
  EXPECT_EQ(app->dialog_texts[1], "Ab3dEf7hJk9m");
  EXPECT_TRUE(app->pending_join_code.empty());

  // "focus" only brings the window forward.
  close_dialog(*app);
  std::ofstream(data.folder() / "invitation.txt") << "focus";
  advance(650ms);
  frame();
  EXPECT_EQ(focused, 2);
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(Update, RemoteVideoBecomesTexturesOnlyWhenWanted) {
  sign_in();
  // Stores a picture the way a decoder would, under the lock of the shared store. A negative key
  // is a camera and a positive one a stream: -5 becomes "camera-5", 7 the watched screen.
  auto put = [&](std::int64_t key) {
    std::lock_guard held(app->events.video_frames->lock);
    I420Picture picture;
    picture.resize(2, 2);
    app->events.video_frames->frames[key] = std::move(picture);
  };
  put(-5);
  put(7);
  frame();
  EXPECT_EQ(app->textures.find("camera-5"), nullptr);
  EXPECT_EQ(app->textures.find("screen"), nullptr);
  // Pictures nobody wants are removed as well, so they do not pile up in the store.
  EXPECT_TRUE(app->events.video_frames->frames.empty());

  // User 8 is among the extra streams wanted below but is marked as paused, so that picture must
  // make no texture.
  handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 8}, {"paused", true}}}}});
  app->camera_subscriptions = {5};
  app->watched_user = 7;
  app->watched_extras = {8};
  put(-5);
  put(7);
  put(8);
  // The smallest 64-bit value has no positive counterpart, so negating it to get a user would
  // overflow. The frame has to get past such a key.
  put(std::numeric_limits<std::int64_t>::min());
  frame();
  EXPECT_NE(app->textures.find("camera-5"), nullptr);
  EXPECT_NE(app->textures.find("screen"), nullptr);
  EXPECT_EQ(app->textures.find("stream-8"), nullptr);  // paused

  // A steady 20 pictures a second measure as 20 (the first window also counts
  // the picture that opened it).
  for (int i = 0; i < 21; ++i) {
    advance(50ms);
    put(7);
    frame();
  }
  EXPECT_EQ(app->watched_fps.fps, 21u);
  // The first second counted the pictures at 0, 50 and so on up to 1000 ms, which is 21. The next
  // one counts those from 1050 to 2000 ms, which is 20.
  for (int i = 0; i < 21; ++i) {
    advance(50ms);
    put(7);
    frame();
  }
  EXPECT_EQ(app->watched_fps.fps, 20u);
}

TEST_F(Update, CommunityEventsAreAnnouncedOnceAroundTheirStart) {
  sign_in();
  std::int64_t now = 1'800'000'000;
  // Event times are wall-clock seconds, so they are tested through this clock and not the one
  // advance() moves.
  app->unix_clock = [&] { return now; };
  const std::int64_t start = now + 300;
  // Only the first event may be announced. The second has the same start but the user is not
  // going, and the third has the largest possible time, to which nothing can be added without
  // overflow.
  app->server_state["calendar"] = Json::array(
      {{{"id", 1}, {"rid", 10}, {"name", "Турнир"}, {"at", start}, {"going", 1}},
       {{"id", 2}, {"rid", 10}, {"name", "Не иду"}, {"at", start}, {"going", 0}},
       {{"id", 3}, {"rid", 10}, {"name", "Далеко"}, {"at", std::numeric_limits<std::int64_t>::max()}, {"going", 1}}});
  app->model.rebuild(app->server_state);
  // One second too early; exactly 300 seconds before the start the announcement is due.
  now = start - 301;
  frame();
  EXPECT_FALSE(app->notice);
  now = start - 300;
  frame();
  ASSERT_TRUE(app->notice);
  EXPECT_NE(app->notice->text.find("Турнир · общий"), std::string::npos);
  // The notice is removed so that a second announcement of the same event would be seen.
  app->notice.reset();
  now = start + 29;
  frame();
  EXPECT_FALSE(app->notice);  // once per event and start
}

TEST_F(Update, InvisibleUserReportsAnEmptyActivityOnce) {
  sign_in();
  // A report needs both switches on and a list entry whose program is the one in the foreground,
  // here given by the fake.
  app->settings["game_detect"] = true;
  app->settings["game_status"] = true;
  app->settings["games"] = Json::array({{{"label", "Игра"}, {"exe", "game.exe"}}});
  fakes_of(*app).foreground_process_image = [] { return std::optional<std::string>("game.exe"); };
  frame();
  EXPECT_EQ(sent(), std::vector<Json>({{{"t", "activity"}, {"label", "Игра"}}}));
  // The same game is still in front, but in this state its name is withdrawn by one report with an
  // empty label. The next check finds that already reported and sends nothing.
  app->settings["availability"] = 3;
  advance(2s);
  frame();
  EXPECT_EQ(sent(), std::vector<Json>({{{"t", "activity"}, {"label", ""}}}));
  advance(2s);
  frame();
  EXPECT_TRUE(sent().empty());
}

TEST_F(Update, MuteShortcutFollowsTheSpeakRight) {
  sign_in();
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}});
  sent();
  // Muting by the shortcut also tells the service, with a single request.
  press(ImGuiKey_M, true, true);
  EXPECT_TRUE(app->muted);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["mute"], true);
  // The rights are changed in the raw state, and the model has to be rebuilt from it before the
  // app sees them. With these rights the second press may not unmute, so the microphone stays off
  // and a notice tells why.
  app->server_state["rooms"][0]["perms"] = 0x1F;
  app->model.rebuild(app->server_state);
  press(ImGuiKey_M, true, true);
  EXPECT_TRUE(app->muted);
  EXPECT_EQ(app->notice->text, "Микрофон ограничен правами канала");
}

TEST_F(Update, APlayingSoundClipKeepsItsProgressMoving) {
  frame();
  EXPECT_FALSE(repainted_after(0.055));
  {
    // The clip is shared with the voice engine, so it is only touched under the engine's lock.
    std::lock_guard held(app->voice_engine->lock);
    app->voice_engine->clip = SoundClip{"x", std::vector<float>(960), 0, 1.0f};
  }
  frame();
  EXPECT_TRUE(repainted_after(0.055));
  {
    std::lock_guard held(app->voice_engine->lock);
    // A position equal to the 960 samples means the clip has been played to its end. The progress
    // stands still then, and the quick repaints have to stop.
    app->voice_engine->clip->position = 960;
  }
  frame();
  EXPECT_FALSE(repainted_after(0.055));
}

TEST_F(Update, FilesDroppedWhileNoRoomIsShownAreForgottenAtTheFramesEnd) {
  sign_in();
  const auto file = data.base() / "drop.txt";
  std::ofstream(file) << "текст";
  app->own_uid = 1;
  app->is_online = true;
  // Gives the room the rights an upload needs, so that a missing upload dialog below cannot be
  // blamed on them.
  app->server_state["rooms"][1]["perms"] = 0xFFFFFF;
  app->model.rebuild(app->server_state);

  app->current_space = 0;  // the friends home: no room view
  app->dropped_files = {file.string()};
  frame();
  EXPECT_TRUE(app->dropped_files.empty());
  app->current_space = 5;
  app->current_room = 10;
  // Back in the room, two frames give a file that was wrongly kept the chance to turn up.
  frame();
  frame();
  EXPECT_NE(app->dialog_kind, "upload");
  EXPECT_TRUE(app->uploads.empty());

  // Dropped on the open room, they are taken.
  app->dropped_files = {file.string()};
  frame();
  EXPECT_EQ(app->dialog_kind, "upload");
  ASSERT_EQ(app->uploads.size(), 1u);
  EXPECT_EQ(app->uploads[0].name, "drop.txt");
}

TEST_F(Update, ThePopOutShowsWhileAStreamIsPoppedOutItsCloseStopsWatchingAndItsChatFocusesTheScreen) {
  sign_in();
  // The real call controls are used here, so closing and returning to the chat have their full
  // effect on the state and the requests.
  fakes_of(*app).real_call = make_call_controls();
  int chats = 0;
  fakes_of(*app).open_call_view = [&](AppState&) { ++chats; };
  std::vector<std::string> titles;
  PopoutResult result;
  // The fake viewer notes each title and returns whatever the test has put into the result, which
  // it reads by reference. That is how a click in the pop-out is played: the first flag closes it,
  // the second goes back to the chat.
  fakes_of(*app).show_popout_viewer = [&](AppState&, const std::string& title) {
    titles.push_back(title);
    return result;
  };
  app->call_room = 12;
  app->watched_user = 2;
  // Watching a stream is not enough: the viewer is called only while the stream is popped out.
  frame();
  EXPECT_TRUE(titles.empty()) << "not popped out";

  app->popped_out = true;
  frame();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Kestrune · Аня");
  // Someone the client knows nothing of gives an empty name.
  app->watched_user = 77;
  frame();
  EXPECT_EQ(titles.back(), "Kestrune · ");

  // Back to the chat: the stream goes on in the main window, focused.
  app->watched_user = 2;
  result = PopoutResult{false, true};
  frame();
  EXPECT_FALSE(app->popped_out);
  EXPECT_EQ(app->watched_user, 2);
  EXPECT_EQ(chats, 1);
  // The next line reads the value, so the test has to stop here if there is none.
  ASSERT_TRUE(app->call_focus);
  EXPECT_EQ(*app->call_focus, (CallFocus{CALL_TILE_SCREEN, 2}));

  // Closing stops watching and saves the settings.
  app->popped_out = true;
  // Changed only in memory, so finding 140 in the file below proves that closing saved the
  // settings.
  app->settings["stream_volume"] = 140;
  sent();
  result = PopoutResult{true, false};
  frame();
  const auto requests = sent();
  // Watching user 0 means watching nobody. The request may stand anywhere among those of the
  // frame.
  EXPECT_NE(std::find(requests.begin(), requests.end(), Json{{"t", "watch"}, {"user", 0}}), requests.end());
  EXPECT_EQ(app->watched_user, 0);
  EXPECT_FALSE(app->popped_out);
  EXPECT_EQ(read_settings_file(settings_path())["stream_volume"], 140);
  const std::size_t shown = titles.size();
  frame();
  EXPECT_EQ(titles.size(), shown) << "the closed pop-out is not described again";
}
