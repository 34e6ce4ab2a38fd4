/*
 * Runs the call window, the incoming call dialog and the stage's people dialog in a headless
 * interface frame and checks what they draw and do. The fixture joins a sample call, feeds
 * presence through the server event handler and replaces the avatar and chat painters with
 * recorders. Tests then draw frames, press keys or click, and read back drawn text, fill colours,
 * app state and sent requests. Many draw twice before they look up a position or click, so that
 * the layout has settled.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "call/call_actions.h"
#include "call/call_layout.h"
#include "call/call_window.h"
#include "call/incoming_call.h"
#include "call/sample_call.h"
#include "call/stage_panel.h"
#include "media/i420_picture.h"
#include "state/dialog_state.h"
#include "ui/theme_call.h"
#include "ui/headless_frame.h"

namespace {
// A fill for the fake avatar painter that is unlikely to match a theme colour.
constexpr ImU32 AVATAR_MARK = IM_COL32(1, 2, 3, 255);
}

// Base of the screen tests here. User 1 is the own user, 2 is muted and 3 has a hand raised, all
// in voice room 12.
class CallWindowScreen : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    join_sample_call(*app);
    // The call timer counts from this moment, so advancing the fake clock by 65 seconds reads
    // 01:05.
    app->call_started = fake_now;
    // The room has to be set before the call view opens, since leaving the view must lead back to
    // it.
    app->current_space = 5;
    app->current_room = 10;
    set_people({{{"id", 1}, {"voice", 12}},
                {{"id", 2}, {"voice", 12}, {"mute", true}},
                {{"id", 3}, {"voice", 12}, {"hand", true}}});
    open_call_view(*app);
    // Records users in drawing order, which lets a test check both who has a tile and in which
    // order.
    painters.avatar = [this](AppState&, ImDrawList* draw, ImVec2 centre, std::int64_t user, float size, bool) {
      draw->AddCircleFilled(centre, size / 2, AVATAR_MARK);
      avatars.push_back(user);
    };
    // Keeps the chat's rectangle instead of drawing a room, so no composer exists in these tests.
    painters.room_view = [this](AppState&, const ImRect& rect, bool) { chat_rect = rect; };
    sent();
  }
  // Presence arrives as a whole list: someone left out is gone, and a flag left out is cleared.
  void set_people(Json people) { handle_server_event(*app, Json{{"t", "online"}, {"people", std::move(people)}}); }
  // Both recorders are reset first, so they describe the last frame alone; an empty chat_rect
  // means that no chat was drawn.
  void draw(ImVec2 size = {1054, 842}) {
    avatars.clear();
    chat_rect = ImRect();
    ui.frame([&] { draw_call_window(*app, ImRect(ImVec2(0, 0), size), painters); });
  }
  // Press and release get a frame of their own. Without the frame after the release, a second
  // press of the same key would look like one long hold.
  void press(ImGuiKey key) {
    ui.key(key, true);
    draw();
    ui.key(key, false);
    draw();
  }
  HeadlessFrame ui;
  CallPainters painters;
  std::vector<std::int64_t> avatars;
  ImRect chat_rect;
};

TEST_F(CallWindowScreen, ThreeMembersShowThreeTilesWithTheirBadgesAndTheTimer) {
  advance(std::chrono::seconds(65));
  draw();
  draw();
  EXPECT_EQ(avatars, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(ui.drew_text("Голос"));
  EXPECT_TRUE(ui.drew_text("3  ·  01:05"));
  for (const char* name : {"Я", "Аня", "Боб"}) EXPECT_TRUE(ui.drew_text(name)) << name;
  // Аня's mute badge and Боб's raised hand (the flag form of "hand").
  EXPECT_TRUE(ui.drew_text("mic-off"));
  EXPECT_TRUE(ui.drew_text("hand"));
  EXPECT_TRUE(ui.has_color_in(CALL_WINDOW_FILL));
  EXPECT_TRUE(ui.has_color_in(TOOLBAR_END_FILL));
  // Unmuting her takes the badge away.
  set_people({{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}}, {{"id", 3}, {"voice", 12}, {"hand", 0}}});
  // A missing "mute" and a "hand" of 0 both count as off.
  draw();
  EXPECT_FALSE(ui.drew_text("mic-off"));
  EXPECT_FALSE(ui.drew_text("hand"));
}

TEST_F(CallWindowScreen, EscapeStepsBackOneLevelAtATime) {
  app->call_chat_shown = true;
  app->call_view_full = true;
  // With chat, full screen and focus all set, Escape has three levels to undo before it closes the
  // view itself.
  app->call_focus = CallFocus{CALL_TILE_PERSON, 2};
  std::vector<bool> full_screen;
  app->gui.set_full_screen = [&](bool on) { full_screen.push_back(on); };
  draw();
  press(ImGuiKey_Escape);
  EXPECT_FALSE(app->call_chat_shown);
  // Closing the chat is also written to the settings, not just to the current state.
  EXPECT_EQ(app->settings["call_chat"], false);
  EXPECT_TRUE(app->call_view_full);
  press(ImGuiKey_Escape);
  EXPECT_FALSE(app->call_view_full);
  // The system window is told once, and just by the Escape that ends full screen.
  EXPECT_EQ(full_screen, (std::vector<bool>{false}));
  ASSERT_TRUE(app->call_focus);
  press(ImGuiKey_Escape);
  EXPECT_FALSE(app->call_focus);
  EXPECT_TRUE(app->call_view_open);
  press(ImGuiKey_Escape);
  EXPECT_FALSE(app->call_view_open);
  EXPECT_EQ(app->current_room, 10) << "back in the room the call view came from";
}

TEST_F(CallWindowScreen, EscapeAndF11DoNothingWhileADialogIsOpen) {
  open_dialog(*app, "call", Json::object());
  draw();
  // F11 would turn full screen on and Escape would close the view, so both unchanged flags show
  // that the keys were ignored.
  press(ImGuiKey_F11);
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->call_view_open);
  EXPECT_FALSE(app->call_view_full);
}

TEST_F(CallWindowScreen, TheComposerTakesEscapeFirstWhileItHasAReplyToCancel) {
  app->call_chat_shown = true;
  app->reply_target = Json{{"id", 5}};
  draw();
  // The window must leave this key alone while a reply is pending; otherwise one Escape would
  // cancel the reply and close the chat together.
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app->call_chat_shown);
}

TEST_F(CallWindowScreen, AClickOnATileFocusesItAndF11GoesFullScreen) {
  // The click below lands at x = 1054 - 9 - 114 - 17 = 914: in from the right margin, past three
  // buttons of 38 and into the fourth.
  draw();
  draw();
  // The focus button in the header picks the first other person.
  ui.click_at({1054 - 9 - 38 * 3 - 17, 29},
              [&] { draw_call_window(*app, ImRect(ImVec2(0, 0), ImVec2(1054, 842)), painters); });
  ASSERT_TRUE(app->call_focus);
  // User 1 is skipped as the own user, so the first candidate is 2.
  EXPECT_EQ(*app->call_focus, (CallFocus{CALL_TILE_PERSON, 2}));
  draw();
  press(ImGuiKey_F11);
  EXPECT_TRUE(app->call_view_full);
}

TEST_F(CallWindowScreen, TheFocusFallsBackToTheGridWhenItsPersonLeaves) {
  app->call_focus = CallFocus{CALL_TILE_PERSON, 3};
  set_people({{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}}});
  sent();
  draw();
  EXPECT_FALSE(app->call_focus);
}

TEST_F(CallWindowScreen, ANarrowWindowLaysTheChatOverTheGreyedCallAndItsBackdropClosesIt) {
  app->call_chat_shown = true;
  draw({839, 842});
  // One pixel below the breakpoint the chat starts at 484, so the click at x = 100 falls on the
  // backdrop beside it.
  EXPECT_FLOAT_EQ(chat_rect.Min.x, 839 - 355);
  EXPECT_TRUE(ui.has_color_in(CALL_CHAT_BACKDROP));
  ui.click_at({100, 400}, [&] { draw_call_window(*app, ImRect(ImVec2(0, 0), ImVec2(839, 842)), painters); });
  EXPECT_FALSE(app->call_chat_shown);
  EXPECT_EQ(app->settings["call_chat"], false);

  // The click closed the chat, so it has to be shown again before the wide layout is tried.
  app->call_chat_shown = true;
  draw({840, 842});
  EXPECT_FLOAT_EQ(chat_rect.Min.x, 840 - 355);
  EXPECT_FALSE(ui.has_color_in(CALL_CHAT_BACKDROP));
}

TEST_F(CallWindowScreen, EndingTheCallLeavesVoice) {
  draw();
  draw();
  // The end button is found by its fill colour, which spares the test any knowledge of the
  // toolbar's layout.
  const ImRect end = ui.bounds_of(TOOLBAR_END_FILL);
  ASSERT_GT(end.GetWidth(), 0);
  // The click spans several frames and one of them ends the call. The condition stops drawing from
  // then on, as there is no call left to show.
  ui.click_at(end.GetCenter(), [&] {
    if (app->call_room != 0 && app->call_view_open)
      draw_call_window(*app, ImRect(ImVec2(0, 0), ImVec2(1054, 842)), painters);
  });
  EXPECT_EQ(app->call_room, 0);
  EXPECT_FALSE(app->call_view_open);
  bool left = false;
  // Leaving is a "voice" request for room 0. The type is tested first because reading a missing
  // key from a const Json is not allowed.
  for (const Json& request : sent()) left |= request.value("t", "") == "voice" && request["room"] == 0;
  EXPECT_TRUE(left);
}

TEST_F(CallWindowScreen, TheToolbarMicrophoneActsAsTheMuteHotKey) {
  std::vector<std::int64_t> keys;
  // Replaces the hot key handler, so the test sees the key that the button passes on without
  // muting anything.
  fakes_of(*app).handle_hotkey = [&](AppState&, std::int64_t key) { keys.push_back(key); };
  draw();
  draw();
  // The microphone is the toolbar's first button; its main part is as wide as the bar is tall.
  const ImRect bar = ui.bounds_of(TOOLBAR_FILL);
  ASSERT_GT(bar.GetWidth(), 0);
  const float height = toolbar_sizes(1054).height;
  // Half the bar's height from its left edge is the middle of the main part, clear of the arrow
  // part of the split button.
  ui.click_at(ImVec2(bar.Min.x + height / 2, bar.GetCenter().y),
              [&] { draw_call_window(*app, ImRect(ImVec2(0, 0), ImVec2(1054, 842)), painters); });
  EXPECT_EQ(keys, (std::vector<std::int64_t>{'M'}));
}

TEST_F(CallWindowScreen, TheWaitingScreenShowsTheCalledPerson) {
  app->outgoing_ring = OutgoingRing{"c", 2, fake_now};
  draw();
  EXPECT_TRUE(ui.drew_text("Ожидаем ответа…"));
  EXPECT_TRUE(ui.drew_text("Аня"));
}

class IncomingCallScreen : public CallWindowScreen {};

TEST_F(IncomingCallScreen, TheRingShowsTheCallerAndADeafenedUserGetsNoSwitch) {
  // A ring is shown here to a user who is in no call, so the joined sample call is left first.
  app->call_room = 0;
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"room", 14}, {"space", 6}, {"call", "c1"}});
  ui.frame([&] { draw_incoming_call_dialog(*app, painters, 420); });
  EXPECT_TRUE(ui.drew_text("Аня"));
  EXPECT_TRUE(ui.drew_text("Приглашает в голосовой звонок"));
  EXPECT_TRUE(ui.drew_text("Ответить с выключенным микрофоном"));
  // Changing the state under the open dialog is enough, since the next frame reads it again. The
  // ring carried no "video", hence the voice wording before.
  app->deafened = true;
  app->dialog_data["video"] = true;
  ui.frame([&] { draw_incoming_call_dialog(*app, painters, 420); });
  EXPECT_TRUE(ui.drew_text("Приглашает в видеозвонок"));
  EXPECT_TRUE(ui.drew_text("Звук и микрофон выключены"));
  EXPECT_FALSE(ui.drew_text("Ответить с выключенным микрофоном"));
}

TEST(IncomingCallRings, PulseHalfACycleApart) {
  const RingPulse a = ring_pulse(0, 0), b = ring_pulse(0, 1);
  EXPECT_FLOAT_EQ(a.radius, 45);
  EXPECT_FLOAT_EQ(a.opacity, 0.43f);
  // Ring 1 starts halfway: its opacity is half of 0.43, and its radius has grown by 9.5.
  EXPECT_FLOAT_EQ(b.radius, 54.5f);
  EXPECT_FLOAT_EQ(b.opacity, 0.215f);
  // After 5/6 of a second both rings are half a cycle further, so they have swapped places and
  // ring 1 has wrapped back to 45.
  const RingPulse c = ring_pulse(5.0 / 6.0, 0), d = ring_pulse(5.0 / 6.0, 1);
  EXPECT_NEAR(c.radius, 54.5f, 1e-3);
  EXPECT_NEAR(d.radius, 45.0f, 1e-3);
}

class StagePanelScreen : public CallWindowScreen {
 protected:
  // Turns room 12 into a stage with the given permission bits. The model has to be refreshed after
  // the direct edit of server_state, or it would keep the old room.
  void stage(std::int64_t perms, Json people) {
    for (Json& room : app->server_state["rooms"])
      if (room["id"] == 12) {
        room["stage"] = 1;
        room["perms"] = perms;
      }
    refresh_model(*app);
    set_people(std::move(people));
  }
  void draw_panel() {
    ui.frame([&] { draw_call_people_dialog(*app, painters, 420); });
  }
};

TEST_F(StagePanelScreen, HandsQueueByTimeAndEachRoleSeesItsActions) {
  // User 4 has the earliest hand but sits in another room, so the queue must leave that one out.
  // User 3 is a presenter with a raised hand and belongs in both lists.
  const Json people = {{{"id", 1}, {"voice", 12}, {"hand", 200}},
                       {{"id", 2}, {"voice", 12}, {"hand", 300}},
                       {{"id", 3}, {"voice", 12}, {"hand", 100}, {"presenter", true}},
                       {{"id", 4}, {"voice", 99}, {"hand", 50}}};
  // Builds the lists from a model of its own, independent of the app's state.
  auto lists_of = [](const Json& presence) {
    StateModel model;
    model.apply_presence(Json{{"people", presence}});
    return stage_lists(model, 12);
  };
  const StageLists lists = lists_of(people);
  EXPECT_EQ(lists.raised, (std::vector<std::int64_t>{3, 1, 2}));
  EXPECT_EQ(lists.presenters, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(lists_of(Json::array({{{"id", 5}, {"voice", 12}, {"hand", true}}, {{"id", 6}, {"voice", 12}, {"hand", 9}}}))
                .raised,
            (std::vector<std::int64_t>{6, 5}))
      << "a hand without a time queues after the timed ones";

  stage(0x20, people);
  EXPECT_EQ(stage_role(*app), StageRole::listener_may_ask);
  draw_panel();
  // The own hand at 200 comes after user 3's at 100, which makes it second.
  EXPECT_TRUE(ui.drew_text("Ваш номер в очереди · 2"));
  EXPECT_TRUE(ui.drew_text("УЧАСТНИКИ"));

  stage(0x20 | 0x10000, people);
  // The moderator bit wins although the bit for asking is still set.
  EXPECT_EQ(stage_role(*app), StageRole::moderator);
  draw_panel();
  EXPECT_TRUE(ui.drew_text("ПОДНЯЛИ РУКУ"));
  EXPECT_TRUE(ui.drew_text("ВЫСТУПАЮТ"));

  stage(0, people);
  app->server_state["rooms"][0].erase("perms");
  app->server_state["spaces"][0]["perms"] = 0;
  // The permissions were edited directly in server_state, so the model is rebuilt before the role
  // is asked for.
  app->model.rebuild(app->server_state);
  EXPECT_EQ(stage_role(*app), StageRole::listener_only);
}

TEST_F(CallWindowScreen, TheControlsOverAWatchedStreamTakeTheClickBeforeTheTileUnderThem) {
  set_people({{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}, {"share", true}}, {{"id", 3}, {"voice", 12}}});
  // Focusing a screen tile also starts watching that stream, which puts the stop button on it.
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 2);
  ASSERT_EQ(app->watched_user, 2);
  sent();
  draw();
  draw();
  const DrawnText* stop = ui.find_text("x");
  ASSERT_NE(stop, nullptr) << "no stop button over the stream";
  // Text positions are top left corners, so the small offset moves the click inside the icon.
  ui.click_at(ImVec2(stop->pos.x + 6, stop->pos.y + 8),
              [&] { draw_call_window(*app, ImRect(ImVec2(0, 0), ImVec2(1054, 842)), painters); });
  EXPECT_EQ(app->watched_user, 0) << "the click went to the tile under the button";
  EXPECT_FALSE(app->call_focus);
  bool stopped = false;
  // Stopping is sent as a "watch" request for user 0.
  for (const Json& r : sent()) stopped |= r == Json{{"t", "watch"}, {"user", 0}};
  EXPECT_TRUE(stopped);
}

TEST_F(CallWindowScreen, AWatchedStreamInFocusShowsItsHeadAboveThePictureAndWaitsForTheFirstOne) {
  set_people({{{"id", 1}, {"voice", 12}},
              {{"id", 2}, {"voice", 12}, {"share", true}},
              {{"id", 3}, {"voice", 12}, {"share", true}}});
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 2);
  ASSERT_EQ(app->watched_user, 2);
  draw();
  draw();
  const DrawnText* name = ui.find_text("Аня");
  ASSERT_NE(name, nullptr) << "no head over the stream";
  EXPECT_TRUE(ui.drew_text("Ожидание трансляции…"));
  EXPECT_EQ(ui.find_text_containing(" к/с"), nullptr) << "no picture line before the first picture";
  // The tile starts below the head.
  const DrawnText* badge = ui.find_text("В ЭФИРЕ");
  ASSERT_NE(badge, nullptr);
  // The badge belongs to the tile, so its distance from the name shows that the head takes up
  // space and does not cover the picture.
  EXPECT_GT(badge->pos.y, name->pos.y + 29);

  I420Picture picture;
  picture.resize(32, 18);
  // The stream's picture is looked up under the name "screen"; its size and the measured rate make
  // up the line checked below.
  app->textures.put_planes("screen", picture);
  app->watched_fps.fps = 30;
  draw();
  EXPECT_FALSE(ui.drew_text("Ожидание трансляции…"));
  EXPECT_TRUE(ui.drew_text("32 × 18   ·   30 к/с"));

  // A paused stream says so on the tile, and nothing waits.
  app->textures.remove("screen");
  set_people({{{"id", 1}, {"voice", 12}},
              {{"id", 2}, {"voice", 12}, {"share", true}, {"paused", true}},
              {{"id", 3}, {"voice", 12}, {"share", true}}});
  // With the texture gone the tile has no picture again, yet the pause must win over the waiting
  // text.
  draw();
  EXPECT_TRUE(ui.drew_text("Пауза"));
  EXPECT_FALSE(ui.drew_text("Ожидание трансляции…"));
}
