/*
 * Checks which keys the voice shortcuts grab and what handle_hotkey does for each of them. The
 * fixture puts a signed-in user into a voice room with wide rights and records the calls that
 * pause or stop a share. Tests press keys and compare the app's flags, the recorded calls and the
 * queued requests. Later cases take away one condition at a time and expect the keys to do
 * nothing.
 */
#include "desktop/hotkeys.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {
TEST(VoiceShortcutKeys, GrabOrderAndTakenText) {
  // The first flag brings the five call keys and the second adds 'Y'. Vectors compare by position,
  // so the order of grabbing is checked too.
  EXPECT_EQ(voice_shortcut_keys(true, true), (std::vector<std::uint8_t>{'M', 'D', 'O', 'S', 'P', 'Y'}));
  EXPECT_EQ(voice_shortcut_keys(false, true), (std::vector<std::uint8_t>{'Y'}));
  EXPECT_TRUE(voice_shortcut_keys(false, false).empty());
  EXPECT_EQ(hotkey_taken_text('S'), "Ctrl+Shift+S уже занято");
}

class HotkeyActions : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 1;
    app->is_online = true;
    app->server_state = sample_state();
    app->model.rebuild(app->server_state);
    // Sets the low 24 bits, so no missing right blocks a key unless a test lowers the value. The
    // model must be rebuilt after the edit.
    app->server_state["rooms"][0]["perms"] = 0xFFFFFF;
    app->model.rebuild(app->server_state);
    app->current_space = 5;
    app->call_room = 12;
    // Returns the fixture's `flags` as they are at the time of the call, so a test can change them
    // after SetUp.
    fakes_of(*app).capture_flags = [this](const CaptureSession&) { return std::optional<CaptureFlags>(flags); };
    fakes_of(*app).set_share_paused = [this](CaptureSession&, bool paused) { pause_calls.push_back(paused); };
    fakes_of(*app).stop_screen_share = [this](AppState&) { ++stops; };
  }
  // The handle only has to be non-null for the app to count as sharing; the share functions
  // replaced above answer for it.
  void share() { app->screen_capture = opaque_handle<CaptureSession>(); }
  // Clears the opaque handles before the base class takes the app down.
  void TearDown() override {
    app->screen_capture.reset();
    app->voice_recorder.reset();
    app->mic_test_streams.reset();
    AppFixture::TearDown();
  }
  CaptureFlags flags;
  std::vector<bool> pause_calls;
  int stops = 0;
};

TEST_F(HotkeyActions, MuteAndDeafenFlipAndSendTheVoiceState) {
  handle_hotkey(*app, 'M');
  EXPECT_TRUE(app->muted);
  handle_hotkey(*app, 'D' + 0x100);  // only the low byte counts
  EXPECT_TRUE(app->deafened);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["t"], "voice");
  EXPECT_EQ(requests[0]["mute"], true);
  EXPECT_EQ(requests[1]["deaf"], true);
}

TEST_F(HotkeyActions, RightsAndServerDeafenStopTheirKeys) {
  // Keeps only the five lowest bits, and the microphone key is then refused with a notice.
  app->server_state["rooms"][0]["perms"] = 0x1F;
  app->model.rebuild(app->server_state);
  handle_hotkey(*app, 'M');
  EXPECT_FALSE(app->muted);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Микрофон ограничен правами канала");
  // Deafened by the server, the user cannot flip the own switch. The empty queue below covers this
  // key and the refused 'M'.
  app->server_state["rooms"][0]["server_deaf"] = 1;
  app->model.rebuild(app->server_state);
  handle_hotkey(*app, 'D');
  EXPECT_FALSE(app->deafened);
  EXPECT_TRUE(sent().empty());
}

TEST_F(HotkeyActions, HudPauseAndStop) {
  handle_hotkey(*app, 'O');
  EXPECT_TRUE(app->hud_hidden);
  handle_hotkey(*app, 'P');  // no share: nothing
  handle_hotkey(*app, 'S');
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(pause_calls.empty());
  EXPECT_EQ(stops, 0);

  share();
  // The key asks for the opposite of the reported state: a paused share gets a call with false,
  // followed by a "voice" request.
  flags.paused = true;
  handle_hotkey(*app, 'P');
  EXPECT_EQ(pause_calls, std::vector<bool>{false});
  EXPECT_EQ(sent_types(), std::vector<std::string>{"voice"});
  handle_hotkey(*app, 'S');
  EXPECT_EQ(stops, 1);
}

TEST_F(HotkeyActions, OutsideCallsWhileRecordingAndDuringTheMicTestTheCallKeysDoNothing) {
  // 'Y' opens the quick panel only with this setting on. The end of the test turns it off and
  // expects no panel.
  app->settings["hud_chat"] = true;
  struct Case {
    const char* what;
    std::function<void(AppState&)> change;
    bool quick_panel_works;
  };
  const Case cases[] = {
      {"no voice room", [](AppState& a) { a.call_room = 0; }, true},
      {"recording", [](AppState& a) { a.voice_recorder = opaque_handle<VoiceRecording>(); }, true},
      {"microphone test", [](AppState& a) { a.mic_test_streams = opaque_handle<CallStreams>(); }, false},
      {"signed out", [](AppState& a) { a.own_uid = 0; }, false},
  };
  for (const auto& c : cases) {
    // Undoes the previous case first, so just one condition is missing in each round.
    app->call_room = 12;
    app->own_uid = 1;
    app->voice_recorder.reset();
    app->mic_test_streams.reset();
    app->quick_panel_open = false;
    c.change(*app);
    // In the signed-out case only 'Y' is pressed; the call keys are tried in the other three.
    if (app->own_uid != 0)
      for (char key : {'M', 'D', 'O', 'P', 'S'}) handle_hotkey(*app, key);
    EXPECT_FALSE(app->muted || app->deafened || app->hud_hidden) << c.what;
    handle_hotkey(*app, 'Y');
    EXPECT_EQ(app->quick_panel_open, c.quick_panel_works) << c.what;
  }
  app->voice_recorder.reset();
  app->mic_test_streams.reset();
  // Covers all the rounds at once: none of the ignored keys may have queued a request.
  EXPECT_TRUE(sent().empty());
  app->settings["hud_chat"] = false;
  app->quick_panel_open = false;
  handle_hotkey(*app, 'Y');
  EXPECT_FALSE(app->quick_panel_open);
}
}  // namespace
