/*
 * Sends whole JSON messages through the dispatcher and reads the outcome from the application
 * record, the request queue and the replaceable fakes. handle_server_event stands for the service
 * and handle_local_event for the client's own events; each accepts its own set of types, with
 * "error" allowed from both. Most tests start with sign_in(), which opens room 10 of space 5 as
 * person 1. Reading the queue with sent() also empties it, so a later check sees just the requests
 * made since the last read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "state/actions.h"
#include "app/dispatcher.h"
#include "media/embedded_images.h"
#include "state/settings.h"
#include "dialogs/dialog_layer.h"
#include "app_fixture.h"
#include "base/json_access.h"

using namespace std::chrono_literals;

namespace {
// A message without an id gives 0 here instead of throwing, so a wrong list shows up as a plain
// difference.
std::vector<std::int64_t> ids_of(const std::vector<Json>& list) {
  std::vector<std::int64_t> ids;
  for (const Json& m : list) ids.push_back(m.value("id", 0));
  return ids;
}
}  // namespace

class Dispatcher : public AppFixture {
 protected:
  // Signed in as user 1, with the sample state applied and room 10 open.
  void sign_in() {
    // "ready" has to come before the state: it names the user, and the first state after it
    // decides which room opens.
    handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}, {"token", nullptr}});
    // Written before the state arrives, because the first state looks up the saved space and room
    // here.
    app->settings["space"] = 5;
    app->settings["room"] = 10;
    handle_server_event(*app, sample_state());
    // Throws away the "history" and "read" requests that opening room 10 queued, so a test sees
    // its own requests alone.
    sent();
  }
  // With before at 0 the page replaces the open list; with the id of the first message shown, it
  // is put in front of it.
  void history(std::vector<Json> list, std::int64_t before = 0) {
    handle_server_event(*app, Json{{"t", "history"}, {"room", 10}, {"list", list}, {"before", before}});
  }
};

TEST_F(Dispatcher, FirstStateRestoresTheSavedSpaceAndRoomAndAsksForHistoryAndRead) {
  app->settings["space"] = 5;
  app->settings["room"] = 11;
  save_settings(*app);
  handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
  EXPECT_EQ(app->own_uid, 1);
  EXPECT_TRUE(app->is_online);
  // Signing in alone brings no state; nothing can be opened until the state message below.
  EXPECT_TRUE(app->server_state.is_null());

  handle_server_event(*app, sample_state());
  EXPECT_EQ(app->current_space, 5);
  EXPECT_EQ(app->current_room, 11);
  auto requests = sent();
  // Asserted before the indexing below, which would otherwise read past the end of a shorter list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Json({{"t", "history"}, {"room", 11}}));
  EXPECT_EQ(requests[1], Json({{"t", "read"}, {"room", 11}}));
  // Index 2 is room 11, since the sample lists its rooms as 12, 10, 11. The sample gives this room
  // no "seen", so the field is created here.
  EXPECT_EQ(app->server_state["rooms"][2]["seen"], 0);  // "latest" copied into "seen"

  // A later state keeps what is open.
  handle_server_event(*app, sample_state());
  EXPECT_EQ(app->current_room, 11);
  // No requests means the open room was not opened a second time.
  EXPECT_TRUE(sent().empty());
}

TEST_F(Dispatcher, FirstStateWithAStaleSavedRoomOpensTheFriendsHome) {
  // The pairs are a missing room, a missing space, a room that exists but belongs to space 5 and
  // not 6, and nothing saved at all.
  struct Case {
    std::int64_t space, room;
  } cases[] = {{5, 99}, {99, 10}, {6, 10}, {0, 0}};
  for (const auto& c : cases) {
    // All cases share one record, so each round signs in anew and a place left open by an earlier
    // case would show up as well.
    handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
    app->settings["space"] = c.space;
    app->settings["room"] = c.room;
    handle_server_event(*app, sample_state());
    EXPECT_EQ(app->current_space, 0) << c.space << "/" << c.room;
    EXPECT_EQ(app->current_room, 0) << c.space << "/" << c.room;
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(Dispatcher, LaterStateThatDropsTheOpenRoomReturnsToTheFirstTextRoom) {
  sign_in();
  app->dialog_kind = "rename";
  Json state = sample_state();
  // Room 12 still stands first in the list but is a voice room, so the fallback passes over it and
  // takes 11.
  state["rooms"].erase(1);  // room 10 is gone
  handle_server_event(*app, state);
  EXPECT_EQ(app->current_room, 11);
  // The dialog was opened over a room that no longer exists, so it goes away with the room.
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"history", "read"}));

  // The rooms of space 5 are still in the state; losing the space is enough to return to the
  // friends' home.
  state["spaces"].erase(0);  // and now space 5
  handle_server_event(*app, state);
  EXPECT_EQ(app->current_space, 0);
  EXPECT_EQ(app->current_room, 0);
}

TEST_F(Dispatcher, PostAppendsReplacesAndRemovesInTheOpenList) {
  sign_in();
  // Neither author is the user, which matters for the scrolling checks further down.
  history({message(1, 2, "a"), message(2, 3, "b")});
  EXPECT_TRUE(app->scroll_to_end);
  app->scroll_to_end = false;

  // Person 2 is marked as typing; the message that arrives from them must clear the mark without
  // waiting for it to run out.
  app->typing_seen[2] = fake_now;
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 3}, {"post", message(3, 2, "c")}, {"new", true}});
  EXPECT_EQ(ids_of(app->room_messages), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(app->typing_seen.count(2));
  EXPECT_FALSE(app->scroll_to_end);  // someone else's message does not pull the list down
  // Index 1 is room 10, whose "latest" was 40 in the sample. It becomes 3, so the id of a new
  // message is copied and not compared with the old value.
  EXPECT_EQ(app->server_state["rooms"][1]["latest"], 3);
  EXPECT_EQ(sent(), std::vector<Json>({{{"t", "read"}, {"room", 10}}}));  // the open room is read at once

  handle_server_event(*app,
                      Json{{"t", "post"}, {"room", 10}, {"id", 2}, {"post", message(2, 3, "b2")}, {"new", false}});
  EXPECT_EQ(app->room_messages[1]["body"], "b2");

  // A null post means deletion, and the message is found by the "id" beside it.
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 1}, {"post", nullptr}});
  EXPECT_EQ(ids_of(app->room_messages), (std::vector<std::int64_t>{2, 3}));

  // An own new message scrolls to the end; an edit of an unknown message changes nothing.
  handle_server_event(*app,
                      Json{{"t", "post"}, {"room", 10}, {"id", 4}, {"post", message(4, 1, "mine")}, {"new", true}});
  // Author 1 is the user, and that alone makes this message scroll where the one from person 2 did
  // not.
  EXPECT_TRUE(app->scroll_to_end);
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 9}, {"post", message(9, 2, "x")}, {"new", false}});
  EXPECT_EQ(ids_of(app->room_messages), (std::vector<std::int64_t>{2, 3, 4}));

  // Another room's message only moves that room's "latest" and goes to the notification rules.
  int notified = 0;
  // Replaced after the open room's messages have been handled, so the counter covers the message
  // for room 11 alone.
  fakes_of(*app).notify_incoming_message = [&](AppState&, const Json& post, std::int64_t room) {
    ++notified;
    EXPECT_EQ(room, 11);
    EXPECT_EQ(post["body"], "elsewhere");
  };
  handle_server_event(
      *app, Json{{"t", "post"}, {"room", 11}, {"id", 7}, {"post", message(7, 2, "elsewhere", 11)}, {"new", true}});
  // The expectations inside the fake would pass unnoticed if it were never called, so the count is
  // what proves the call.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(app->server_state["rooms"][2]["latest"], 7);
  EXPECT_EQ(app->room_messages.size(), 3u);
}

TEST_F(Dispatcher, PinsListDropsUnpinnedMessagesAndThreadsTakeTheirReplies) {
  sign_in();
  handle_server_event(*app, Json{{"t", "pins"}, {"room", 10}, {"list", {message(1, 2, "p")}}});
  EXPECT_EQ(app->list_kind, "pins");
  Json unpinned = message(1, 2, "p");
  // message() writes no "pin" field, so the zero is set by hand to turn this update into an
  // unpinning.
  unpinned["pin"] = 0;
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 1}, {"post", unpinned}});
  EXPECT_TRUE(app->room_messages.empty());
  // A new message is not appended to a pins list.
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 5}, {"post", message(5, 2, "n")}, {"new", true}});
  EXPECT_TRUE(app->room_messages.empty());

  handle_server_event(*app, Json{{"t", "thread"}, {"room", 10}, {"id", 20}, {"list", {message(20, 2, "root")}}});
  EXPECT_EQ(app->thread_root, 20);
  Json answer = message(21, 3, "answer");
  // The reply id ties the message to the open thread; message() would leave it at 0, and the
  // thread takes its replies by this field.
  answer["reply"] = 20;
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 21}, {"post", answer}, {"new", true}});
  EXPECT_EQ(ids_of(app->room_messages), (std::vector<std::int64_t>{20, 21}));
  // Empties the queue so that the last check sees the requests caused by deleting the root and
  // nothing earlier.
  sent();
  // The thread's root deleted: back to the room's history.
  handle_server_event(*app, Json{{"t", "post"}, {"room", 10}, {"id", 20}, {"post", nullptr}});
  EXPECT_EQ(app->thread_root, 0);
  // The list stays empty until the history that was just asked for arrives.
  EXPECT_TRUE(app->room_messages.empty());
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"history", "read"}));
}

TEST_F(Dispatcher, FullPagesAllowOlderHistoryAndOlderPagesGoInFront) {
  sign_in();
  // Gives consecutive ids from first on, so page(50, 2) holds 50 and 51 and the order of joined
  // pages can be read off the ids.
  auto page = [](std::int64_t first, std::size_t count) {
    std::vector<Json> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(message(first + static_cast<std::int64_t>(i), 2, "m"));
    return list;
  };
  // A page of 60 is taken as full and promises older messages, while 59 means the beginning was
  // reached. Pins and search results never promise more, however long they are.
  struct Case {
    const char* type;
    std::size_t count;
    bool more;
  } cases[] = {
      {"history", 60, true}, {"history", 59, false}, {"thread", 60, true}, {"pins", 60, false}, {"search", 60, false}};
  for (const auto& c : cases) {
    handle_server_event(*app, Json{{"t", c.type}, {"room", 10}, {"id", 1}, {"list", page(100, c.count)}});
    EXPECT_EQ(app->more_history, c.more) << c.type << " " << c.count;
  }
  history(page(100, 2));
  // 100 is the id of the oldest message shown, so this page joins on directly in front of it.
  history(page(50, 2), 100);
  EXPECT_EQ(ids_of(app->room_messages), (std::vector<std::int64_t>{50, 51, 100, 101}));
  // A page of another room is not shown.
  handle_server_event(*app, Json{{"t", "history"}, {"room", 11}, {"list", page(7, 1)}});
  EXPECT_EQ(app->room_messages.size(), 4u);
}

// A stored session hides the sign-in form until the service answers; a
// refused one (reset, then the wait for credentials) shows it again.
TEST_F(Dispatcher, ResumingAStoredSessionHoldsTheSignInFormBackUntilTheAnswer) {
  // Each row is a sequence of event types, followed by whether the form must still be held back
  // after the last of them.
  struct Case {
    std::vector<const char*> events;
    bool resuming;
  };
  const Case cases[] = {
      {{"resuming"}, true},
      {{"resuming", "ready"}, false},
      {{"resuming", "reset"}, false},
      {{"resuming", "reset", "login"}, false},
      {{"login"}, false},
  };
  for (const Case& c : cases) {
    // The rows share one record, so both fields go back to the signed-out values. A user id left
    // by the "ready" row would make the next "resuming" be ignored, as the end of this test shows.
    app->resuming_session = false;
    app->own_uid = 0;
    std::string trail;
    for (const char* t : c.events) {
      Json event{{"t", t}};
      // "ready" is accepted from the service alone, so it takes the other entry point and carries
      // a user id.
      if (std::string_view(t) == "ready") {
        handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}, {"token", nullptr}});
      } else {
        handle_local_event(*app, event);  // the session's own events
      }
      trail += std::string(t) + " ";
    }
    // The trail lists the events handled so far, which tells apart rows that begin alike.
    EXPECT_EQ(app->resuming_session, c.resuming) << trail;
  }
  // Signed in already (a reconnect resumes too): nothing to hold back.
  handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}, {"token", nullptr}});
  handle_local_event(*app, Json{{"t", "resuming"}});
  EXPECT_FALSE(app->resuming_session);
}

TEST_F(Dispatcher, ResetSignsOutAndKeepsOnlyTheEmbeddedTextures) {
  sign_in();
  // Brings the record fully online and the lines below fill drafts, secrets, textures and a
  // dialog, so each check after the reset has something that could have been left behind.
  handle_server_event(*app, Json{{"t", "online"}, {"people", Json::array()}});
  app->drafts[10] = "черновик";
  app->sign_in_password = "secret";
  app->recovery_key_text = "key";
  // One texture has a key as long as a service picture's and the next a plain name; neither is
  // embedded, so both must go.
  app->textures.put(std::string(65, 'a'), nullptr, 1, 1);
  app->textures.put("qr", nullptr, 1, 1);
  app->textures.art_requested.insert(std::string(65, 'b'));
  app->dialog_kind = "user";
  history({message(1, 2, "a")});

  handle_local_event(*app, Json{{"t", "reset"}});
  EXPECT_EQ(app->own_uid, 0);
  EXPECT_FALSE(app->is_online);
  EXPECT_EQ(app->current_space, 0);
  EXPECT_EQ(app->current_room, 0);
  EXPECT_TRUE(app->server_state.is_null());
  EXPECT_TRUE(app->room_messages.empty());
  EXPECT_TRUE(app->drafts.empty());
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_TRUE(app->dialog_data.is_null());
  EXPECT_TRUE(app->sign_in_password.empty());
  EXPECT_TRUE(app->recovery_key_text.empty());
  EXPECT_TRUE(app->textures.art_requested.empty());
  std::vector<std::string> names;
  // These names are not sorted before they are compared with the sorted list, so the check relies
  // on the texture container iterating in ascending order.
  for (const auto& [name, texture] : app->textures.textures) names.push_back(name);
  std::vector<std::string> embedded(std::begin(EMBEDDED_TEXTURE_NAMES), std::end(EMBEDDED_TEXTURE_NAMES));
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(names, embedded);
  EXPECT_EQ(app->settings["space"], 0);
  // Read back from the file, because a reset kept in memory alone would bring the old space back
  // at the next start.
  EXPECT_EQ(read_settings_file(settings_path())["space"], 0);  // saved
}

TEST_F(Dispatcher, UploadNoteQueuesTheVoiceMessage) {
  sign_in();
  std::string file(40, 'f');
  // Room 11 is not the open one: the message goes to the room named in the event, even if the user
  // has moved on since recording.
  handle_local_event(*app, Json{{"t", "upload_note"}, {"room", 11}, {"file", file}, {"reply", 33}});
  EXPECT_EQ(sent(), std::vector<Json>({{{"t", "send"}, {"room", 11}, {"file", file}, {"reply", 33}}}));
}

TEST_F(Dispatcher, ErrorWithRestoreGivesTheDraftBack) {
  sign_in();
  // Both fields describe a call still being set up; an error must drop them, or a later event
  // could go on with a call that was refused.
  app->pending_dm_call = PendingDmCall{2, fake_now};
  app->video_call_room = 12;
  handle_server_event(
      *app, Json{{"t", "error"}, {"message", "Не отправлено"}, {"restore", {{"room", 11}, {"body", "привет"}}}});
  // The text returns to the draft of the room it was sent from, which is not the room now open.
  EXPECT_EQ(app->drafts[11], "привет");
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Не отправлено");
  EXPECT_FALSE(app->pending_dm_call);
  EXPECT_EQ(app->video_call_room, 0);

  // A draft typed meanwhile is kept; unknown rooms and empty bodies restore nothing.
  app->drafts[11] = "новый";
  handle_server_event(*app, Json{{"t", "error"}, {"restore", {{"room", 11}, {"body", "старый"}}}});
  EXPECT_EQ(app->drafts[11], "новый");
  // This error has no message, so the notice is shown with an empty text and does not keep the
  // previous one.
  EXPECT_EQ(app->notice->text, "");
  handle_server_event(*app, Json{{"t", "error"}, {"restore", {{"room", 99}, {"body", "x"}}}});
  handle_server_event(*app, Json{{"t", "error"}, {"restore", {{"room", 10}, {"body", ""}}}});
  // Here "restore" is text and not an object, and must be passed over without an exception.
  handle_server_event(*app, Json{{"t", "error"}, {"restore", "10"}});
  // count() is used because drafts[99] would itself create the entry that must not exist.
  EXPECT_FALSE(app->drafts.count(99));
  EXPECT_TRUE(app->drafts[10].empty());
}

TEST_F(Dispatcher, ErrorBeforeSignInAskingForACodeShowsTheCodeField) {
  // No sign_in() here: the code field belongs to an error that arrives while nobody is signed in.
  handle_server_event(*app, Json{{"t", "error"}, {"message", "Введите код из приложения"}});
  EXPECT_TRUE(app->code_field_shown);
  EXPECT_EQ(app->notice->text, "Введите код из приложения");
  handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
  // A successful sign-in clears both the field and the notice that asked for the code.
  EXPECT_FALSE(app->code_field_shown);
  EXPECT_FALSE(app->notice);
}

TEST_F(Dispatcher, FullRequestQueueComesBackAsANoticeOneFrameLater) {
  queue_capacity = 1;
  // The queue is created inside SetUp(), which has already run with the default capacity, so it is
  // called again to build a record whose queue holds one request.
  SetUp();
  sign_in();  // "history" fills the queue, "read" is refused
  // The refused request does not change the notice by itself; it posts an error to the client's
  // own events, which the test then delivers by hand.
  auto events = own_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Json({{"t", "error"}, {"message", "Сеть перегружена"}}));
  handle_server_event(*app, events[0]);
  EXPECT_EQ(app->notice->text, "Сеть перегружена");
}

TEST_F(Dispatcher, UnknownOrMalformedMessagesChangeNothing) {
  sign_in();
  history({message(1, 2, "a")});
  handle_server_event(*app, Json{{"t", "online"}, {"people", Json::array()}});
  // Copies the parts of the record a message could change into one value, so a single comparison
  // covers them all. Typing marks and queued requests are not in it and are checked at the end.
  auto snapshot = [&] {
    return Json{{"state", app->server_state},
                {"presence", app->presence},
                {"space", app->current_space},
                {"room", app->current_room},
                {"messages", app->room_messages},
                {"kind", app->dialog_kind},
                {"data", app->dialog_data},
                {"notice", app->notice ? app->notice->text : "-"},
                {"uid", app->own_uid},
                {"online", app->is_online},
                {"call", app->call_room},
                {"list", app->list_kind},
                {"settings", app->settings},
                {"textures", app->textures.textures.size()}};
  };
  const Json before = snapshot();
  // The rows mix unknown types, values that are not objects, fields of the wrong kind and answers
  // nobody is waiting for. A room given as "10" or 10.0, for instance, does not match the integer
  // 10 of the open room.
  const char* events[] = {
      R"({"t":"nonsense"})",
      R"({"t":"st"})",
      R"({"t":"a_very_long_type_name"})",
      R"({"t":5})",
      R"({"room":10})",
      R"([1,2,3])",
      R"("state")",
      R"(null)",
      R"({"t":"post","room":"10","id":1,"post":null})",
      R"({"t":"post","room":10,"id":9,"post":{"uid":2},"new":false})",
      R"({"t":"history","room":99,"list":[]})",
      R"({"t":"history","room":10.0,"list":[]})",
      R"({"t":"found","room":10,"list":[]})",
      R"({"t":"invitations","space":5,"list":[]})",
      R"({"t":"audit","space":6,"list":[]})",
      R"({"t":"art","key":"k","data":"not base64!"})",
      R"({"t":"art","key":"k","data":"aGVsbG8="})",
      R"({"t":"ringing","room":12,"call":"c","user":2})",
      R"({"t":"call_declined","room":0})",
      R"({"t":"call_reaction","room":12,"user":2,"emoji":"x"})",
      R"({"t":"typing","room":11,"user":2})",
      R"({"t":"typing","room":10,"user":1})",
      R"({"t":"screen_end","id":4,"message":"x"})",
      R"({"t":"viewers","users":"x"})",
      R"({"t":"ring","user":3,"call":"c","room":14})",
  };
  int rings = 0;
  fakes_of(*app).ring_incoming_call = [&](AppState&, const Json&) { ++rings; };
  for (const char* text : events) {
    handle_server_event(*app, Json::parse(text));
    // Compared after each message with the same starting snapshot, so the failure names the
    // message that made the change.
    EXPECT_EQ(snapshot(), before) << text;
  }
  EXPECT_EQ(rings, 0);  // the caller is blocked
  EXPECT_TRUE(app->typing_seen.empty());
  EXPECT_TRUE(sent().empty());
}

TEST_F(Dispatcher, VoiceStartsAndEndsTheCallAndFollowsTheRights) {
  sign_in();
  int chats = 0;
  // Counts how often the call view is opened, which must happen on joining and not on a later
  // change of rights.
  fakes_of(*app).open_call_view = [&](AppState&) { ++chats; };
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}});
  EXPECT_EQ(app->call_room, 12);
  EXPECT_TRUE(app->call_started);
  EXPECT_FALSE(app->muted);  // no "perms" grants everything
  EXPECT_EQ(chats, 1);

  // Losing the speak right mutes without rejoining.
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}, {"perms", 0xDF}});
  // 0xDF is 0xFF without 0x20, so this message takes away just the right to speak. It names the
  // room already joined, which is why the call and the view stay as they are.
  EXPECT_TRUE(app->muted);
  EXPECT_EQ(app->call_room, 12);
  EXPECT_EQ(chats, 1);
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}, {"server_deaf", true}});
  // Deafening comes from its own field and does not depend on the rights mask.
  EXPECT_TRUE(app->deafened);

  handle_server_event(*app, Json{{"t", "left"}});
  EXPECT_EQ(app->call_room, 0);
  EXPECT_FALSE(app->call_started);

  // A failing audio start leaves the call again and says why.
  fakes_of(*app).start_voice = [](AppState&) { return VoiceStart{nullptr, "нет устройства"}; };
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}});
  EXPECT_EQ(app->call_room, 0);
  EXPECT_EQ(app->notice->text, "Нет звука: нет устройства");
  auto requests = sent();
  ASSERT_FALSE(requests.empty());
  // The service had already placed the user in the room, so clearing the local call is not enough:
  // a request with room 0 tells it that the user is out again.
  EXPECT_EQ(requests.back()["room"], 0);
}

TEST_F(Dispatcher, StageListenerGivenTheFloorIsToldToUnmute) {
  sign_in();
  app->server_state["rooms"][0]["stage"] = 1;
  // The stage flag was written straight into the JSON, and the model is built from that JSON, so
  // it has to be rebuilt before the change can take effect.
  app->model.rebuild(app->server_state);
  // 0x1F lacks 0x20, so the user joins the stage as a muted listener; the 0xFF below adds that bit
  // in the same call.
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}, {"perms", 0x1F}});
  EXPECT_TRUE(app->muted);
  // Cleared so that the notice found afterwards can come from nothing but the change of rights.
  app->notice.reset();
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 12}, {"perms", 0xFF}});
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Вам дали слово. Включите микрофон, когда будете готовы.");
}

TEST_F(Dispatcher, OpeningAConversationJoinsItsVoiceOnlyWithinSevenSecondsOfTheCall) {
  // The two waits lie on either side of the seven-second limit. The record reads the test's own
  // clock, so advance() passes the time without sleeping.
  for (auto wait : {6s, 8s}) {
    sign_in();
    app->pending_dm_call = PendingDmCall{2, fake_now};
    advance(wait);
    handle_server_event(*app, Json{{"t", "open"}, {"space", 6}});
    EXPECT_EQ(app->current_space, 6);
    // Space 6 has text room 13 and voice room 14; opening the conversation shows the text room
    // whether or not the voice is joined.
    EXPECT_EQ(app->current_room, 13);
    auto types = sent_types();
    bool joined = std::count(types.begin(), types.end(), "voice") == 1;
    EXPECT_EQ(joined, wait == 6s) << wait.count();
    // The waiting call is used up in both cases, so an expired one cannot be picked up by a later
    // "open".
    EXPECT_FALSE(app->pending_dm_call);
    // Signs out so that the second round starts from a clean record; sign_in() would otherwise run
    // on top of the open conversation.
    handle_local_event(*app, Json{{"t", "reset"}});
  }
}

TEST_F(Dispatcher, OutgoingRingEndsWhenTheCalleeDeclinesOrJoins) {
  sign_in();
  // The user must already be in room 14: "ringing" for a room the user is not in is ignored, as
  // the malformed messages above show.
  handle_server_event(*app, Json{{"t", "voice"}, {"room", 14}});
  handle_server_event(*app, Json{{"t", "ringing"}, {"room", 14}, {"call", "c1"}, {"user", 2}});
  ASSERT_TRUE(app->outgoing_ring);
  handle_server_event(*app, Json{{"t", "call_declined"}, {"room", 14}, {"call", "other"}, {"user", 2}});
  // The call id did not match, so a late answer to some other call cannot end this one.
  EXPECT_EQ(app->call_room, 14);
  handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 2}, {"voice", 14}}}}});
  // The ring ends because the called person now appears in the same voice room, without any
  // separate message about it.
  EXPECT_FALSE(app->outgoing_ring);

  handle_server_event(*app, Json{{"t", "ringing"}, {"room", 14}, {"call", "c1"}, {"user", 2}});
  sent();
  handle_server_event(*app, Json{{"t", "call_declined"}, {"room", 14}, {"call", "c1"}, {"user", 2}});
  EXPECT_EQ(app->call_room, 0);
  EXPECT_EQ(app->notice->text, "Звонок отклонён");
  // Declining also takes the caller out of the room, and the service is told so with room 0.
  EXPECT_EQ(sent().back()["room"], 0);
}

TEST_F(Dispatcher, DialogAnswersReachTheirDialogs) {
  sign_in();
  handle_server_event(*app, Json{{"t", "audit"}, {"space", 5}, {"list", {{{"event", 1}}}}});
  // No dialog was open before: the answer itself opens the log, because it belongs to the current
  // space.
  EXPECT_EQ(app->dialog_kind, "audit");
  EXPECT_EQ(app->dialog_data["list"][0]["event"], 1);

  open_dialog(*app, "invite", Json{{"id", 5}});
  // Opening the dialog queues the request for the list; the two answers below then fill separate
  // fields of the same dialog data.
  EXPECT_EQ(sent().back(), Json({{"t", "invite_list"}, {"space", 5}}));
  handle_server_event(*app, Json{{"t", "invitations"}, {"space", 5}, {"list", {{{"code", "abc"}}}}});
  handle_server_event(*app, Json{{"t", "invite_created"}, {"space", 5}, {"code", "new1"}});
  EXPECT_EQ(app->dialog_data["invitations"][0]["code"], "abc");
  EXPECT_EQ(app->dialog_data["created"], "new1");

  open_dialog(*app, "find", Json{{"all", false}, {"request", "кот"}});
  Json page = Json::array();
  // 40 results make a full page, so more are expected; the single result of the next page ends the
  // search.
  for (int i = 1; i <= 40; ++i) page.push_back(message(i, 2, "кот"));
  handle_server_event(*app, Json{{"t", "found"}, {"room", 10}, {"all", false}, {"query", "кот"}, {"list", page}});
  EXPECT_EQ(app->dialog_data["list"].size(), 40u);
  EXPECT_EQ(app->dialog_data["more"], true);
  // Here "before" is 40, the id of the last result shown, so the page is appended and gives 41
  // results.
  handle_server_event(*app, Json{{"t", "found"},
                                 {"room", 10},
                                 {"all", false},
                                 {"query", "кот"},
                                 {"before", 40},
                                 {"list", {message(41, 2, "кот")}}});
  EXPECT_EQ(app->dialog_data["list"].size(), 41u);
  EXPECT_EQ(app->dialog_data["more"], false);
  // A page that does not follow the last result, or another query, is ignored.
  handle_server_event(*app, Json{{"t", "found"},
                                 {"room", 10},
                                 {"all", false},
                                 {"query", "кот"},
                                 {"before", 7},
                                 {"list", {message(42, 2, "кот")}}});
  // The text is the same but "all" differs from the dialog's false, so this counts as another
  // query.
  handle_server_event(*app,
                      Json{{"t", "found"}, {"room", 10}, {"all", true}, {"query", "кот"}, {"list", Json::array()}});
  EXPECT_EQ(app->dialog_data["list"].size(), 41u);
}

TEST_F(Dispatcher, SecondFactorMessagesWipeSecretsWhenTheyReplaceOrCloseDialogs) {
  sign_in();
  // The fake checks what it is given: the secret from the message and the login of person 1. Its
  // picture is 2 by 2 with four bytes a pixel, hence 16 bytes.
  fakes_of(*app).totp_qr_image = [](const std::string& secret, const std::string& account) {
    EXPECT_EQ(secret, "S3CRET");
    EXPECT_EQ(account, "me");
    return std::optional<RgbaImage>(RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)});
  };
  open_dialog(*app, "factor_check", Json::object());
  // These two fields hold what the user typed into the dialog that is about to be replaced; they
  // must not outlive it.
  app->sign_in_code = "123456";
  app->recovery_key_text = "recovery";
  handle_server_event(*app, Json{{"t", "factor_setup"}, {"secret", "S3CRET"}, {"security", {{"mfa", false}}}});
  EXPECT_EQ(app->dialog_kind, "factor_setup");
  EXPECT_NE(app->textures.find("qr"), nullptr);
  EXPECT_TRUE(app->sign_in_code.empty());
  EXPECT_TRUE(app->recovery_key_text.empty());
  // The "security" part of the answer is merged into the state, so the settings show the new value
  // without waiting for another state message.
  EXPECT_EQ(app->server_state["security"]["mfa"], false);

  app->sign_in_code = "654321";
  handle_server_event(*app, Json{{"t", "factor_codes"}, {"codes", {"a", "b"}}, {"security", {{"mfa", true}}}});
  EXPECT_EQ(app->dialog_kind, "factor_codes");
  // The picture contains the secret, so it is dropped as soon as the setup dialog gives way to the
  // codes.
  EXPECT_EQ(app->textures.find("qr"), nullptr);
  EXPECT_TRUE(app->sign_in_code.empty());

  // "ready" after a reconnection closes the codes dialog and forgets the codes.
  handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
  EXPECT_TRUE(app->dialog_kind.empty());
  // The codes are kept in the dialog's data, so closing the dialog without clearing the data would
  // leave them in memory.
  EXPECT_TRUE(app->dialog_data.is_null());

  sign_in();
  open_dialog(*app, "password", Json::object());
  // Stands for a password typed into the dialog's first text field, which has to be wiped when the
  // answer closes the dialog.
  app->dialog_texts[0] = "old password";
  handle_server_event(*app, Json{{"t", "factor_off"}, {"security", {{"mfa", false}}}});
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_TRUE(app->dialog_texts[0].empty());
  EXPECT_EQ(app->notice->text, "Двухфакторный вход отключён");
}

TEST_F(Dispatcher, ArtAnswersBecomeTexturesUnderTheirKeys) {
  // A 1x1 PNG.
  const char* png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  std::string key = "a" + std::string(64, '1');
  // A picture is accepted only if its key was asked for, so the request is entered by hand before
  // the answer arrives.
  app->textures.art_requested.insert(key);
  handle_server_event(*app, Json{{"t", "art"}, {"key", key}, {"data", png}});
  const Texture* texture = app->textures.find(key);
  ASSERT_NE(texture, nullptr);
  // The width comes from the decoded picture, which shows that the data was read and not merely
  // stored.
  EXPECT_EQ(texture->width, 1);

  // A state that no longer refers to the key drops it.
  sign_in();
  // The sample state mentions no such key, so applying it during sign-in removes the texture.
  EXPECT_EQ(app->textures.find(key), nullptr);
}

TEST_F(Dispatcher, TheServiceCannotPassForTheClientNorReplaceItsOwnPictures) {
  sign_in();
  history({message(1, 2, "a")});
  app->drafts[10] = "черновик";
  const char* png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  // The size differs from the 1 by 1 picture sent below, so replacing either texture would change
  // the snapshot.
  app->textures.put("qr", nullptr, 7, 7);
  app->textures.put("clipboard-image", nullptr, 7, 7);
  const std::string unrequested = "a" + std::string(64, '2');
  auto snapshot = [&] {
    Json textures = Json::object();
    // Sizes are kept along with the names, since a picture replaced under its old name would leave
    // the list of names unchanged.
    for (const auto& [name, texture] : app->textures.textures) textures[name] = {texture.width, texture.height};
    return Json{{"state", app->server_state}, {"space", app->current_space},
                {"room", app->current_room},  {"messages", app->room_messages},
                {"drafts", app->drafts},      {"uid", app->own_uid},
                {"online", app->is_online},   {"notice", app->notice ? app->notice->text : "-"},
                {"kind", app->dialog_kind},   {"textures", textures},
                {"settings", app->settings}};
  };
  const Json before = snapshot();
  // The first rows are types that belong to the client itself. The "art" rows aim at names the
  // client uses for its own pictures, and the last one at a well-formed key that was never
  // requested.
  const Json from_service[] = {
      {{"t", "reset"}},
      {{"t", "offline"}},
      {{"t", "login"}},
      {{"t", "saved"}},
      {{"t", "upload_note"}, {"room", 10}, {"file", std::string(40, 'e')}, {"reply", 0}},
      {{"t", "hotkey"}, {"id", 68}},
      {{"t", "video_pressure"}},
      {{"t", "screen_end"}, {"id", 0}, {"message", "x"}},
      {{"t", "screen_warning"}, {"id", 0}, {"message", "x"}},
      {{"t", "art"}, {"key", "logo"}, {"data", png}},
      {{"t", "art"}, {"key", "qr"}, {"data", png}},
      {{"t", "art"}, {"key", "clipboard-image"}, {"data", png}},
      {{"t", "art"}, {"key", "sky"}, {"data", png}},
      {{"t", "art"}, {"key", unrequested}, {"data", png}},
  };
  for (const Json& event : from_service) {
    handle_server_event(*app, event);
    EXPECT_EQ(snapshot(), before) << event.dump();
  }
  EXPECT_TRUE(sent().empty());
  // This flag is not part of the snapshot, so it is checked on its own.
  EXPECT_FALSE(app->deafened);

  // The service's own types do nothing when they come as the client's.
  handle_local_event(*app, Json{{"t", "state"}});
  handle_local_event(*app, Json{{"t", "ready"}, {"uid", 9}});
  // A "ready" accepted from the client's side would have changed the user id to 9.
  EXPECT_EQ(snapshot(), before);

  // The client's own events still work, and "error" comes from either side.
  handle_server_event(*app, Json{{"t", "error"}, {"message", "от сервиса"}});
  EXPECT_EQ(app->notice->text, "от сервиса");
  handle_local_event(*app, Json{{"t", "error"}, {"message", "своё"}});
  EXPECT_EQ(app->notice->text, "своё");
  // The same "reset" that did nothing when it came from the service now signs the user out, so it
  // is the entry point that decides and not the content.
  handle_local_event(*app, Json{{"t", "reset"}});
  EXPECT_TRUE(app->drafts.empty());
  EXPECT_EQ(app->own_uid, 0);
}

TEST_F(Dispatcher, TheModelFollowsEveryStatePresencePostReadAndCalendarAndEmptiesOnReset) {
  sign_in();
  ASSERT_TRUE(app->model.has_state());
  // The model is a second view of the state JSON, so the counts must agree once a state is
  // applied.
  EXPECT_EQ(app->model.spaces().size(), json_at(app->server_state, "spaces").size());
  EXPECT_EQ(app->model.rooms().size(), json_at(app->server_state, "rooms").size());

  handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 2}, {"voice", 12}}}}});
  ASSERT_NE(app->model.presence_of(2), nullptr);
  // The voice room's occupants are worked out from the presence list, so one message has to update
  // both.
  EXPECT_EQ(app->model.occupants_of(12).size(), 1u);

  // A new message from someone else in a room that is not open makes its space unread.
  handle_server_event(*app, Json{{"t", "post"}, {"room", 11}, {"id", 500}, {"new", true},
                                 {"post", {{"id", 500}, {"uid", 2}, {"rid", 11}, {"body", "привет"}}}});
  EXPECT_EQ(app->model.room(11)->latest, 500);
  EXPECT_TRUE(app->model.space_unread(5));
  open_room(*app, 11);
  // Opening the room comes first because mark_room_read() takes no room and works on the open one.
  mark_room_read(*app);
  EXPECT_EQ(app->model.room(11)->seen, 500);
  // The space is read again once "seen" has caught up with "latest" at 500, with no new state from
  // the service.
  EXPECT_FALSE(app->model.space_unread(5));

  handle_server_event(*app, Json{{"t", "calendar"}, {"list", {{{"id", 7}, {"gid", 5}, {"name", "Встреча"}}}}});
  ASSERT_EQ(app->model.calendar().size(), 1u);
  EXPECT_EQ(app->model.calendar()[0].name, "Встреча");

  handle_local_event(*app, Json{{"t", "reset"}});
  // Emptied together with the state, so the next user cannot see rooms or messages of the previous
  // one through the model.
  EXPECT_FALSE(app->model.has_state());
  EXPECT_TRUE(app->model.rooms().empty());
}
