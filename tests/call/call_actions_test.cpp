/*
 * Runs the call actions against the fixture's app and reads back the requests they queue and the
 * state they leave. Each fixture test starts in the sample call in room 12, as user 1, while
 * looking at room 10 of space 5. Presence decides who is in the call, and from it follow the
 * members, the tiles and the cameras asked for. Reading the sent requests also empties the queue,
 * so a bare sent() marks the point from which a test counts. Effects outside the state, such as
 * ringing or watching a stream, are caught by replaceable functions.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "call/call_actions.h"
#include "call/incoming_call.h"
#include "call/sample_call.h"
#include "media/video_frame_store.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "video/screen_session.h"
#include "video/share_controls.h"

namespace {
// Builds one presence entry; voice is the id of the voice room the person is in, so 12 puts them
// in the sample call and 99 elsewhere.
Json person(std::int64_t id, std::int64_t voice, bool camera = false) {
  return Json{{"id", id}, {"voice", voice}, {"camera", camera}, {"share", false}};
}
}  // namespace

class CallActions : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    join_sample_call(*app);
    app->current_space = 5;
    app->current_room = 10;
    // Discards what joining queued, so that a test sees only the requests of its own steps.
    sent();
  }
  // The raw JSON and the model are set together. A test that edits app->presence in place must
  // call apply_presence again, or the model keeps the old people.
  void presence(Json people) {
    app->presence = Json{{"t", "online"}, {"people", std::move(people)}};
    app->model.apply_presence(app->presence);
  }
  // Takes the whole queue and keeps one type, so requests of other types are lost; a second call
  // returns only what was queued in between.
  std::vector<Json> sent_of(const std::string& type) {
    std::vector<Json> out;
    for (Json& request : sent())
      if (request.value("t", "") == type) out.push_back(std::move(request));
    return out;
  }
};

// At most six ids come back, sorted and without duplicates. With 8 focused, five places remain for
// the smallest others, 1, 2, 3, 5 and 6, so 7 is left out. A focused id that is not a candidate is
// not added, as with 7 in the last case.
TEST(CameraChoice, KeepsTheFocusedPersonAndTheSmallestOthersAscending) {
  struct Case {
    std::vector<std::int64_t> candidates;
    std::int64_t focused;
    std::vector<std::int64_t> chosen;
  } cases[] = {
      {{8, 3, 5, 1, 7, 2, 6, 4}, 0, {1, 2, 3, 4, 5, 6}},
      {{8, 3, 5, 1, 7, 2, 6}, 8, {1, 2, 3, 5, 6, 8}},
      {{9, 9, 4, 4}, 0, {4, 9}},
      {{}, 3, {}},
      {{2, 1}, 7, {1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_camera_subscriptions(c.candidates, c.focused), c.chosen);
}

TEST_F(CallActions, EightCamerasGiveOneRequestForSixAscendingIds) {
  Json people = Json::array({person(1, 12, true)});
  for (std::int64_t id : {19, 14, 18, 11, 17, 13, 16, 15}) people.push_back(person(id, 12, true));
  people.push_back(person(20, 99, true));   // another room
  people.push_back(person(3, 12, true));    // blocked
  people.push_back(person(21, 12, false));  // no camera
  presence(people);
  // Hiding 11 leaves the seven cameras 13 to 19 in this room, one more than the limit, so 19 is
  // the one left out.
  app->hidden_cameras = {11};
  app->call_view_open = true;
  update_camera_subscriptions(*app);
  // The wanted list has not changed since the first call, so this one must not send it again.
  update_camera_subscriptions(*app);
  auto requests = sent_of("cameras");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["users"], Json::array({13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(app->camera_subscriptions, (std::vector<std::int64_t>{13, 14, 15, 16, 17, 18}));

  // Focusing the person with the largest id keeps them.
  toggle_tile_focus(*app, CALL_TILE_PERSON, 19);
  // 19 now has a place by focus, which leaves five for the others, so 18 gives way.
  requests = sent_of("cameras");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["users"], Json::array({13, 14, 15, 16, 17, 19}));
  {
    // The frame store has its own lock, which must be held while its fields are read.
    std::lock_guard held(app->events.video_frames->lock);
    EXPECT_EQ(app->events.video_frames->focused, 19);
    EXPECT_EQ(app->events.video_frames->shown_cameras, (std::vector<std::int64_t>{13, 14, 15, 16, 17, 19}))
        << "only the cameras subscribed to are decoded";
  }
}

TEST_F(CallActions, ClosingTheViewUnsubscribesAndDropsCameraPicturesOnce) {
  presence(Json::array({person(1, 12), person(2, 12, true)}));
  app->call_view_open = true;
  update_camera_subscriptions(*app);
  const std::uint8_t pixel[4] = {};
  // Puts a one-pixel picture under the key made of "camera-" and the user id, so that its removal
  // can be observed.
  app->textures.put("camera-2", pixel, 1, 1);
  // Clears the request for camera 2, so the one counted next comes from leaving.
  sent();
  leave_call_view(*app);
  auto requests = sent_of("cameras");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["users"], Json::array());
  EXPECT_FALSE(app->textures.find("camera-2"));
  {
    std::lock_guard held(app->events.video_frames->lock);
    EXPECT_TRUE(app->events.video_frames->shown_cameras.empty()) << "no camera is decoded any more";
  }
  // The subscription list is already empty, so leaving again has nothing to send.
  leave_call_view(*app);
  EXPECT_TRUE(sent_of("cameras").empty());
}

TEST_F(CallActions, ACameraListThatFoundTheQueueFullIsAskedForAgain) {
  queue_capacity = 1;
  // The fixture was already set up with its usual capacity, so it is set up again with this one,
  // and the sample call joined anew.
  AppFixture::SetUp();
  join_sample_call(*app);
  app->call_view_open = true;
  presence(Json::array({person(2, 12, true)}));
  ASSERT_TRUE(send_request(*app, Json{{"t", "filler"}}));
  update_camera_subscriptions(*app);
  EXPECT_TRUE(app->camera_subscriptions.empty()) << "not on its way, so not recorded";
  // Emptying the queue makes room. As the list was not recorded as subscribed, the next update
  // still sees a difference and sends it.
  sent();
  update_camera_subscriptions(*app);
  auto requests = sent_of("cameras");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["users"], Json::array({2}));
}

TEST_F(CallActions, MembersAndTilesGiveEachPersonOneIdentity) {
  // 7 is listed twice but counted once, 4 is in another room, and the own id 1 is a member
  // although presence does not list it.
  presence(Json::array({person(7, 12), person(2, 12), person(7, 12), person(4, 99)}));
  const auto members = call_member_ids(*app);
  EXPECT_EQ(members, (std::vector<std::int64_t>{1, 2, 7}));
  // Index 1 is person 2, whose shared screen adds a tile ahead of the people's tiles.
  app->presence["people"][1]["share"] = true;
  app->model.apply_presence(app->presence);
  auto tiles = build_call_tiles(*app, members);
  EXPECT_EQ(tiles, (std::vector<CallTile>{
                       {CALL_TILE_SCREEN, 2}, {CALL_TILE_PERSON, 1}, {CALL_TILE_PERSON, 2}, {CALL_TILE_PERSON, 7}}));
  app->hide_own_tile = true;
  // Nobody here has a camera on, so of the four tiles only the screen is left.
  app->hide_without_video = true;
  EXPECT_EQ(build_call_tiles(*app, members), (std::vector<CallTile>{{CALL_TILE_SCREEN, 2}}));
  presence(Json::array());
  EXPECT_EQ(build_call_tiles(*app, call_member_ids(*app)), (std::vector<CallTile>{{CALL_TILE_PERSON, 1}}))
      << "the own tile stays when nothing else would show";
}

TEST_F(CallActions, AConversationCallIsNamedForThePersonAndChatsInItsTextRoom) {
  // Room 14 is the voice side of a conversation whose text room is 13. Room 12 is its own chat,
  // and a call room of 0 gives no chat room.
  app->call_room = 14;
  EXPECT_EQ(call_title_for_room(*app), "Аня");
  EXPECT_EQ(call_chat_room(*app), 13);
  app->call_room = 12;
  EXPECT_EQ(call_title_for_room(*app), "Голос");
  EXPECT_EQ(call_chat_room(*app), 12);
  app->call_room = 0;
  EXPECT_EQ(call_chat_room(*app), 0);
}

TEST_F(CallActions, OpeningAConversationsCallKeepsTheViewOpen) {
  app->call_room = 14;
  app->current_space = 6;
  app->current_room = 13;
  open_call_view(*app);
  ASSERT_TRUE(app->call_view_open);
  EXPECT_EQ(app->current_room, 13);
  open_room(*app, 13);
  EXPECT_TRUE(app->call_view_open) << "the conversation's room is the call's chat";
  // Room 10 is not the call's chat, so opening it closes the view.
  open_room(*app, 10);
  EXPECT_FALSE(app->call_view_open);
}

TEST_F(CallActions, LeavingTheViewReturnsToTheRoomItCameFrom) {
  open_call_view(*app);
  EXPECT_EQ(app->current_room, 12);
  // The room on screen before opening is remembered here; leaving goes back to it.
  EXPECT_EQ(app->previous_room, 10);
  app->call_view_full = true;
  int full_screen_calls = 0;
  // Leaving must switch full screen off, and do it once.
  app->gui.set_full_screen = [&](bool on) {
    EXPECT_FALSE(on);
    ++full_screen_calls;
  };
  leave_call_view(*app);
  EXPECT_FALSE(app->call_view_open);
  EXPECT_FALSE(app->call_view_full);
  EXPECT_EQ(full_screen_calls, 1);
  EXPECT_EQ(app->current_room, 10);
}

TEST_F(CallActions, FocusingAnotherScreenSwapsTheWatchedStreams) {
  int watches = 0;
  fakes_of(*app).watch_stream = [&](AppState&) { ++watches; };
  app->watched_user = 2;
  app->watched_extras = {3, 4};
  // The clicked screen 4 becomes the main stream, and 2, the former one, takes over its place
  // among the extras: {3, 4} becomes {3, 2}. Both changes go out in a single watch.
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 4);
  EXPECT_EQ(app->watched_user, 4);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{3, 2}));
  EXPECT_EQ(watches, 1);
  ASSERT_TRUE(app->call_focus);
  EXPECT_EQ(*app->call_focus, (CallFocus{CALL_TILE_SCREEN, 4}));
  EXPECT_TRUE(app->call_view_open);
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 4);
  EXPECT_FALSE(app->call_focus);
}

TEST_F(CallActions, TheFocusedScreenOfAStreamNoLongerWatchedWatchesItAgain) {
  int watches = 0;
  fakes_of(*app).watch_stream = [&](AppState&) { ++watches; };
  // The pop-out was closed: watching stopped, the focus stayed on the screen.
  app->watched_user = 0;
  app->call_focus = CallFocus{CALL_TILE_SCREEN, 4};
  // Focus alone does not make this click an unfocus: the stream must also be watched. Here it is
  // not, so the click starts watching and keeps the focus.
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 4);
  EXPECT_EQ(app->watched_user, 4);
  EXPECT_EQ(watches, 1);
  ASSERT_TRUE(app->call_focus);
  EXPECT_EQ(*app->call_focus, (CallFocus{CALL_TILE_SCREEN, 4}));
  // Watched now: the same click goes back to the grid.
  toggle_tile_focus(*app, CALL_TILE_SCREEN, 4);
  EXPECT_FALSE(app->call_focus);
  EXPECT_EQ(watches, 1);
}

TEST_F(CallActions, ARingWhileDeafenedIsSilentAndMuted) {
  app->call_room = 0;
  int attention = 0, silent = 0;
  app->gui.request_attention = [&] { ++attention; };
  // Counts the rings asked to be silent and gives no stream back, so nothing is played.
  fakes_of(*app).start_ringtone = [&](AppState&, bool silenced) {
    silent += silenced;
    return std::shared_ptr<RingtoneStream>();
  };
  app->deafened = true;
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"room", 14}, {"space", 6}, {"call", "c1"}});
  EXPECT_EQ(app->dialog_kind, "ring");
  EXPECT_EQ(app->dialog_data["muted"], true);
  EXPECT_EQ(attention, 0);
  EXPECT_EQ(silent, 1);

  app->deafened = false;
  // With deafening off too, neither reason to start muted is left.
  app->settings["join_muted"] = false;
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"room", 14}, {"call", "c1"}});
  EXPECT_EQ(app->dialog_data["muted"], false);
  // The count of 1 comes from this second ring alone, as the first had left it at 0.
  EXPECT_EQ(attention, 1);
}

TEST_F(CallActions, DecliningSendsTheRingsValuesOnceAndOnlyWithACallId) {
  app->call_room = 0;
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"room", 14}, {"call", "c1"}});
  sent();
  send_decline_call(*app);
  auto declines = sent_of("decline_call");
  ASSERT_EQ(declines.size(), 1u);
  EXPECT_EQ(declines[0], (Json{{"t", "decline_call"}, {"call", "c1"}, {"user", 2}, {"room", 14}}));
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_FALSE(app->ringing_since);
  // The first decline closed the dialog and ended the ringing, so a repeated click has nothing to
  // decline.
  send_decline_call(*app);
  EXPECT_TRUE(sent_of("decline_call").empty());

  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"call", ""}});
  sent();
  send_decline_call(*app);
  EXPECT_TRUE(sent_of("decline_call").empty());
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(CallActions, AnsweringJoinsTheRoomAndARingWithoutARoomSendsNothing) {
  app->call_room = 0;
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"room", 14}, {"space", 6}, {"call", "c1"}});
  // The choice made in the dialog must reach the join request as its mute field.
  app->dialog_data["muted"] = true;
  sent();
  // Answering with true records the room in video_call_room besides joining it.
  answer_incoming_call(*app, true);
  auto joins = sent_of("voice");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["room"], 14);
  EXPECT_EQ(joins[0]["mute"], true);
  EXPECT_EQ(app->video_call_room, 14);
  EXPECT_EQ(app->current_space, 6);
  EXPECT_FALSE(app->ringing_since);

  // Without a room there is nothing to join: the ringing and the dialog still end, and the user
  // gets a notice instead.
  ring_incoming_call(*app, Json{{"t", "ring"}, {"user", 2}, {"call", "c2"}});
  sent();
  answer_incoming_call(*app, false);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(app->ringing_since);
  EXPECT_TRUE(app->dialog_kind.empty());
  ASSERT_TRUE(app->notice);
}

TEST_F(CallActions, TheCameraButtonRefusesWhileAnInsetRunsAndOtherwisePicksTheFirstCamera) {
  // The product's share control reads the session and the sources; the list itself is the test's.
  const std::shared_ptr<ShareControls> share_control = make_share_controls();
  // The lambdas hold the controls by shared pointer, so these live as long as the fakes that call
  // them.
  fakes_of(*app).capture_flags = [share_control](const CaptureSession& s) { return share_control->capture_flags(s); };
  fakes_of(*app).share_source_kind = [share_control](const ShareSource& s) {
    return share_control->share_source_kind(s);
  };
  // Kind 0 is used for screens, 1 for windows and 2 for cameras.
  auto source = [](int kind, const char* name) {
    auto s = std::make_shared<ShareSource>();
    s->kind = kind;
    s->name = name;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<ShareSource>> sources;
    bool inset;
    std::optional<std::int64_t> selected;  // none: no dialog, or no "selected" in it
    bool opens;
  };
  // In the second case the selected 2 is the position, counted from 0, of the first camera, with
  // the second one at 3. Without a camera the dialog still opens, but with nothing selected.
  const Case cases[] = {
      {"an inset over the running share",
       {source(0, "Экран 1"), source(2, "Камера А")}, true, std::nullopt, false},
      {"the first camera after screens and windows",
       {source(0, "Экран 1"), source(1, "Окно"), source(2, "Камера А"), source(2, "Камера Б")}, false, 2, true},
      {"no camera at all", {source(0, "Экран 1"), source(1, "Окно")}, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The cases share one app, so the dialog and notice of the case before must go first, or they
    // would pass for results of this one.
    app->dialog_kind.clear();
    app->notice.reset();
    fakes_of(*app).list_capture_sources = [&c](AppState& a) { a.share_sources = c.sources; };
    auto share = std::make_shared<CaptureSession>();
    share->state = std::make_shared<ScreenSessionState>();
    // An inset marks a camera already drawn over the running share, the one state here in which
    // the button must refuse.
    if (c.inset) share->state->inset = CompositionInset{"Камера А", std::make_shared<CompositionCamera>()};
    app->screen_capture = share;

    toggle_camera(*app);
    if (!c.opens) {
      EXPECT_TRUE(app->dialog_kind.empty()) << c.what;
      ASSERT_TRUE(app->notice) << c.what;
      EXPECT_EQ(app->notice->text, "Отключите камеру поверх показа перед включением отдельного видео.") << c.what;
      // A refused click opens no dialog, so the checks below do not apply.
      continue;
    }
    EXPECT_EQ(app->dialog_kind, "share") << c.what;
    EXPECT_EQ(app->dialog_data.value("camera_only", false), true) << c.what;
    if (c.selected)
      EXPECT_EQ(app->dialog_data.value("selected", -1), *c.selected) << c.what;
    else
      EXPECT_FALSE(app->dialog_data.contains("selected")) << c.what;
  }
  app->screen_capture.reset();
}
