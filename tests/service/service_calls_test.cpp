// The demo service's calls as clients meet them: voice flags in the presence
// of everybody, rings and declines in a direct conversation, and the floor
// of the stage.
#include <gtest/gtest.h>

#include "session_harness.h"

namespace {
// Rooms 12 and 13 belong to the club. Room 31 is the call of space 3, the direct conversation of
// alice and boris, so joining it rings the other person.
constexpr std::int64_t VOICE_ROOM = 12, STAGE_ROOM = 13, CONVERSATION_CALL = 31;

// Room 0 means no room: the tests send voice(0) to hang up.
nlohmann::json voice(std::int64_t room, bool mute = false) {
  VoiceStateFlags flags;
  flags.mute = mute;
  return voice_state_request(room, flags);
}

class ServiceCallsTest : public SessionTest {
 protected:
  // The next presence in which `user` matches.
  nlohmann::json presence_of(Client& client, std::int64_t user,
                             const std::function<bool(const nlohmann::json&)>& match) {
    // The search stops at the first "online" event with a matching person and copies that person
    // out, since the event itself lists everybody. It stays null when no match comes within five
    // seconds.
    nlohmann::json found;
    client.events().next(
        [&](const nlohmann::json& e) {
          if (EventLog::type_of(e) != "online") return false;
          for (const auto& person : e.value("people", nlohmann::json::array()))
            if (person.value("id", 0) == user && match(person)) {
              found = person;
              return true;
            }
          return false;
        },
        5000ms);
    return found;
  }
  // Each person signs in from an app-data folder of their own.
  std::unique_ptr<Client> person(const std::string& login, const std::string& password) {
    auto client = std::make_unique<Client>(home_.path() / login, config());
    // The "login" event has to arrive before the sign-in is sent, and "ready" before the client is
    // handed out, so a test can send its first request at once.
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    return client;
  }
  std::int64_t uid_of(const std::string& login) {
    std::int64_t id = 0;
    service_->with_model([&](ServiceModel& model) {
      // The id is copied inside the callback, as `u` points into the model. An unknown login gives
      // 0.
      if (const auto* u = model.user_by_login(login)) id = u->id;
    });
    return id;
  }
};
}  // namespace

TEST_F(ServiceCallsTest, VoiceFlagsReachEveryoneInThePresence) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  const std::int64_t b = uid_of("boris");
  boris->send(voice(VOICE_ROOM));
  EXPECT_FALSE(presence_of(*alice, b, [](const auto& p) { return p.value("voice", 0) == VOICE_ROOM; }).is_null());
  boris->send(voice(VOICE_ROOM, true));
  const auto muted = presence_of(*alice, b, [](const auto& p) { return p.value("mute", false); });
  ASSERT_FALSE(muted.is_null());
  // The defaults are chosen to be wrong: with -1 and true, a presence that lacks "hand" or
  // "presenter" fails the check instead of passing by accident.
  EXPECT_EQ(muted.value("hand", -1), 0);
  EXPECT_EQ(muted.value("presenter", true), false);
}

TEST_F(ServiceCallsTest, JoiningAConversationCallRingsTheOtherAndADeclineComesBack) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  // No separate request places a call: entering the conversation's room rings alice and tells
  // boris that she is being rung.
  boris->send(voice(CONVERSATION_CALL));
  const auto ring = alice->events().next_type("ring");
  ASSERT_FALSE(ring.is_null());
  EXPECT_EQ(ring.value("user", 0), uid_of("boris"));
  EXPECT_EQ(ring.value("room", 0), CONVERSATION_CALL);
  EXPECT_EQ(ring.value("space", 0), 3);
  const auto ringing = boris->events().next_type("ringing");
  ASSERT_FALSE(ringing.is_null());
  // The defaults differ, "" against "?", so two events that both lack the call id do not count as
  // equal.
  EXPECT_EQ(ringing.value("call", ""), ring.value("call", "?"));
  EXPECT_EQ(ringing.value("user", 0), uid_of("alice"));

  // The decline sends back the call id from the ring and names the caller. Boris then hears of the
  // same call, with alice as the one who declined.
  alice->send(decline_call_request(ring.value("call", ""), ring.value("user", 0), CONVERSATION_CALL));
  const auto declined = boris->events().next_type("call_declined");
  ASSERT_FALSE(declined.is_null());
  EXPECT_EQ(declined.value("call", ""), ring.value("call", "?"));
  EXPECT_EQ(declined.value("user", 0), uid_of("alice"));
}

TEST_F(ServiceCallsTest, TheRingSaysWhetherTheCallerPlacedAVideoCall) {
  struct Case {
    const char* what;
    nlohmann::json join;
    bool video;
  };
  // A call counts as a video call both when the join asks for video and when the caller enters
  // with the camera already on.
  const Case cases[] = {
      {"a voice call", join_voice_request(CONVERSATION_CALL, false, false, false), false},
      {"a video call", join_voice_request(CONVERSATION_CALL, false, false, true), true},
      {"a join with the camera already on", voice_state_request(CONVERSATION_CALL, VoiceStateFlags{.camera = true}),
       true},
  };
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  for (const Case& c : cases) {
    boris->send(c.join);
    const auto ring = alice->events().next_type("ring");
    ASSERT_FALSE(ring.is_null()) << c.what;
    // The default is the opposite of what is expected, so a ring without the "video" field fails
    // in each case.
    EXPECT_EQ(ring.value("video", !c.video), c.video) << c.what;
    // Boris hangs up, and the test waits until alice sees it, so that the next case is a new call
    // with a ring of its own.
    boris->send(voice(0));
    ASSERT_FALSE(presence_of(*alice, uid_of("boris"), [](const auto& p) { return p.value("voice", -1) == 0; })
                     .is_null());
  }
}

TEST_F(ServiceCallsTest, WhenOneSideOfATwoPersonCallHangsUpTheOtherIsOutOfTheCallToo) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  const std::int64_t b = uid_of("boris");
  boris->send(voice(CONVERSATION_CALL));
  ASSERT_FALSE(alice->events().next_type("ring").is_null());
  alice->send(voice(CONVERSATION_CALL));
  // Both must be in the call before one hangs up; otherwise alice's leaving would not end a call
  // of two.
  ASSERT_FALSE(
      presence_of(*boris, uid_of("alice"), [](const auto& p) { return p.value("voice", 0) == CONVERSATION_CALL; })
          .is_null());

  alice->send(voice(0));
  // Boris has sent nothing since he joined, so this event can only come from alice's hanging up.
  // Room 0 tells his client that it is in no call.
  const auto left = boris->events().next_type("left");
  ASSERT_FALSE(left.is_null()) << "boris is not told the call ended";
  EXPECT_EQ(left.value("room", 0), 0);
  EXPECT_FALSE(presence_of(*alice, b, [](const auto& p) { return p.value("voice", -1) == 0; }).is_null())
      << "boris still shows in the call";

  // In a room of the club the others stay when one leaves.
  alice->send(voice(VOICE_ROOM));
  boris->send(voice(VOICE_ROOM));
  ASSERT_FALSE(presence_of(*alice, b, [](const auto& p) { return p.value("voice", 0) == VOICE_ROOM; }).is_null());
  alice->send(voice(0));
  // This checks that something does not happen, so it has to sit out its whole 1.5 seconds; the
  // short limit keeps the test quick.
  EXPECT_TRUE(boris->events().next_type("left", 1500ms).is_null());
  EXPECT_FALSE(presence_of(*alice, b, [](const auto& p) { return p.value("voice", 0) == VOICE_ROOM; }).is_null());
}

TEST_F(ServiceCallsTest, OnTheStageAListenerAsksAndTheModeratorGivesTheFloor) {
  auto vera = person("vera", "vera-pass-3");
  auto boris = person("boris", "boris-pass-2");
  const std::int64_t b = uid_of("boris");
  boris->send(voice(STAGE_ROOM));
  const auto joined = boris->events().next(
      [](const nlohmann::json& e) { return EventLog::type_of(e) == "voice" && e.value("room", 0) == STAGE_ROOM; });
  // The bit 0x20 of "perms" stands for the right to speak, and the same bit is awaited below once
  // the floor is given.
  EXPECT_EQ(joined.value("perms", 0) & 0x20, 0) << "listeners do not speak";
  vera->send(voice(STAGE_ROOM));

  // Only the moderator gives the floor.
  boris->send(stage_moderate_request("allow", b, STAGE_ROOM));
  // Boris's "allow" for himself went out before this "ask". The presence that shows his raised
  // hand thus comes after both, and "presenter" still being false there proves that the "allow"
  // had no effect.
  boris->send(stage_self_request("ask", STAGE_ROOM));
  const auto asked = presence_of(*vera, b, [](const auto& p) { return p.value("hand", 0) > 0; });
  ASSERT_FALSE(asked.is_null());
  EXPECT_FALSE(asked.value("presenter", true));

  // Vera moderates the stage, so the same request works from her. It also lowers the raised hand.
  vera->send(stage_moderate_request("allow", b, STAGE_ROOM));
  const auto allowed = presence_of(*vera, b, [](const auto& p) { return p.value("presenter", false); });
  ASSERT_FALSE(allowed.is_null());
  EXPECT_EQ(allowed.value("hand", -1), 0);
  // The new right reaches boris in another "voice" event with changed "perms"; he does not have to
  // join again.
  const auto floor = boris->events().next(
      [](const nlohmann::json& e) { return EventLog::type_of(e) == "voice" && (e.value("perms", 0) & 0x20) != 0; });
  EXPECT_FALSE(floor.is_null());

  // Here "leave" gives up the floor, which the others see as "presenter" turning false.
  boris->send(stage_self_request("leave", STAGE_ROOM));
  EXPECT_FALSE(presence_of(*vera, b, [](const auto& p) { return !p.value("presenter", true); }).is_null());
}
