// The loopback service's bots, answered on the demo community's model as the
// service does under its lock.
#include "service_moderation.h"

#include <gtest/gtest.h>

#include "service_model.h"
#include "service_roles.h"

using nlohmann::json;

namespace {

// Handing the same fixed time to the handlers keeps results apart from the real clock, so the
// audit test can compare an entry's "at" exactly.
constexpr std::int64_t NOW = 1781552400;

// Each test gets a new fixture and so its own demo community. Requests go in through `ask`,
// replies are picked out with `first_of`, and the effect is read back from `state_for` or from the
// model.
class ServiceBots : public ::testing::Test {
 protected:
  void SetUp() override {
    load_demo_community(model);
    alice = model.user_by_login("alice")->id;  // owns the club (space 1)
    boris = model.user_by_login("boris")->id;
    // Later checks index `bots[0]` and expect a size of 1, which holds because the list starts
    // empty.
    model.moderation.bots.clear();  // the club's own bot; these tests set up their own
  }
  // Fails the test if the handler leaves the request unclaimed. A refusal counts as claimed, so
  // callers look for the "error" themselves; tests that expect false call the handler directly.
  CommunityOutcome ask(std::int64_t uid, json request) {
    CommunityOutcome out;
    EXPECT_TRUE(handle_moderation_request(model, uid, request, NOW, out)) << request.dump();
    return out;
  }
  // Gives a JSON null when the sender got no message of this type, so `is_null()` proves its
  // absence.
  static json first_of(const CommunityOutcome& out, const std::string& type) {
    for (const auto& m : out.to_sender)
      if (m.value("t", "") == type) return m;
    return nullptr;
  }
  // Builds a complete request for space 1; `user` 0 asks for a new bot, another value names an
  // existing one.
  json save(std::int64_t user, std::int64_t room, json extra = json::object()) {
    json request{{"t", "bot_save"},     {"user", user},       {"space", 1},       {"room", room},
                 {"name", "Робот"},     {"command", "/help"}, {"response", "Hi"}, {"welcome", nullptr},
                 {"commands", nullptr}, {"active", true},     {"send", true},     {"read", nullptr}};
    // `update` replaces keys already present, so `{{"active", false}}` changes that switch and
    // leaves the other defaults.
    request.update(extra);
    return request;
  }

  ServiceModel model;
  std::int64_t alice = 0, boris = 0;
};

}  // namespace

TEST_F(ServiceBots, ANewBotGetsATokenAndShowsInTheMembersStateWithoutIt) {
  const auto out = ask(alice, save(0, 10));
  const json key = first_of(out, "bot_key");
  ASSERT_TRUE(key.is_object());
  const std::string token = key.value("token", "");
  EXPECT_GE(token.size(), 32u);
  EXPECT_TRUE(out.fresh_state.count(alice) && out.fresh_state.count(boris));
  const json bots = model.state_for(boris)["bots"];
  ASSERT_EQ(bots.size(), 1u);
  // The state renames the request's keys: room 10 becomes "rid", space 1 "gid", and switches come
  // out as 1 or 0.
  EXPECT_EQ(bots[0]["rid"], 10);
  EXPECT_EQ(bots[0]["gid"], 1);
  EXPECT_EQ(bots[0]["uid"], key["user"]);
  EXPECT_EQ(bots[0]["active"], 1);
  EXPECT_EQ(bots[0]["can_send"], 1);
  EXPECT_EQ(bots[0]["can_read"], 0) << "an untouched read switch (null) stays off";
  // Searching the whole serialised bot finds a leaked token under whatever key it sits.
  EXPECT_EQ(bots[0].dump().find(token), std::string::npos);
}

// One bot goes through all the steps in order, because each new token is compared with the one
// before it.
TEST_F(ServiceBots, MovingABotOrRotatingIssuesANewTokenAndASaveInPlaceDoesNot) {
  const json first = first_of(ask(alice, save(0, 10)), "bot_key");
  const std::int64_t bot = first["user"];
  EXPECT_TRUE(first_of(ask(alice, save(bot, 10, {{"active", false}})), "bot_key").is_null());
  EXPECT_EQ(model.state_for(alice)["bots"][0]["active"], 0);
  const json moved = first_of(ask(alice, save(bot, 11)), "bot_key");
  ASSERT_TRUE(moved.is_object());
  EXPECT_NE(moved["token"], first["token"]);
  const json rotated = first_of(ask(alice, {{"t", "bot_rotate"}, {"user", bot}, {"space", 1}}), "bot_key");
  ASSERT_TRUE(rotated.is_object());
  EXPECT_NE(rotated["token"], moved["token"]);
  ask(alice, {{"t", "bot_delete"}, {"user", bot}, {"space", 1}});
  EXPECT_TRUE(model.state_for(alice)["bots"].empty());
}

TEST_F(ServiceBots, RefusesOthersVoiceRoomsForeignRoomsAndUnknownBots) {
  // A real bot must exist first: Boris's rotate then names a valid bot and space, and the sender
  // is all that is wrong with it.
  const std::int64_t bot = first_of(ask(alice, save(0, 10)), "bot_key")["user"];
  const std::vector<std::pair<std::int64_t, json>> cases = {
      {boris, {{"t", "bot_rotate"}, {"user", bot}, {"space", 1}}},  // not the owner
      {boris, save(0, 10)},
      {alice, save(0, 12)},  // a voice room
      {alice, save(0, 20)},  // a room of another space
      {alice, save(4242, 10)},
      {alice, {{"t", "bot_delete"}, {"user", 4242}, {"space", 1}}},
      {alice, {{"t", "bot_rotate"}, {"user", bot}, {"space", 2}}},  // the bot lives in another space
  };
  for (const auto& [uid, request] : cases) {
    const auto out = ask(uid, request);
    EXPECT_TRUE(first_of(out, "error").is_object()) << request.dump();
    EXPECT_TRUE(first_of(out, "bot_key").is_null()) << request.dump();
  }
  // A refused save may neither add a second bot nor move the first out of room 10.
  ASSERT_EQ(model.moderation.bots.size(), 1u);
  EXPECT_EQ(model.moderation.bots[0].room, 10);
}

TEST_F(ServiceBots, ExtraCommandsAreKeptAsTextPairsUpToTwentyFour) {
  // With the loop below this makes 32 entries: a command without a response, a bare number and 30
  // full pairs. Of these, 24 are kept.
  json commands = json::array({{{"command", "/a"}}, 5});
  for (int i = 0; i < 30; ++i) commands.push_back({{"command", "/x"}, {"response", "y"}});
  ask(alice, save(0, 10, {{"commands", commands}}));
  const json saved = model.state_for(alice)["bots"][0]["commands"];
  ASSERT_EQ(saved.size(), 24u);
  EXPECT_EQ(saved[0], (json{{"command", "/a"}, {"response", ""}}));
}

TEST(ServiceModeration, OtherRequestsAreLeftToTheRestOfTheService) {
  ServiceModel model;
  CommunityOutcome out;
  EXPECT_FALSE(handle_moderation_request(model, 1, {{"t", "send"}}, NOW, out));
}

TEST_F(ServiceBots, ATransferNeedsAnotherMemberAndTheirExactLogin) {
  const std::int64_t vera = model.user_by_login("vera")->id;
  // "Boris" differs from the login in case alone, and the third request pairs Vera's id with
  // another member's login.
  const std::vector<json> refused = {
      {{"t", "transfer"}, {"space", 1}, {"user", boris}, {"login", "Boris"}},
      {{"t", "transfer"}, {"space", 1}, {"user", boris}, {"login", ""}},
      {{"t", "transfer"}, {"space", 1}, {"user", vera}, {"login", "boris"}},
      {{"t", "transfer"}, {"space", 1}, {"user", alice}, {"login", "alice"}},
      {{"t", "transfer"}, {"space", 1}, {"user", 4242}, {"login", "boris"}},
  };
  for (const json& request : refused) {
    EXPECT_TRUE(first_of(ask(alice, request), "error").is_object()) << request.dump();
    EXPECT_EQ(model.space(1)->owner, alice) << request.dump();
  }
  EXPECT_TRUE(
      first_of(ask(boris, {{"t", "transfer"}, {"space", 1}, {"user", boris}, {"login", "boris"}}), "error").is_object())
      << "only the owner hands a space over";

  // This must come last, since the refusals above rest on alice being the owner.
  const auto out = ask(alice, {{"t", "transfer"}, {"space", 1}, {"user", boris}, {"login", "boris"}});
  EXPECT_TRUE(first_of(out, "error").is_null());
  EXPECT_EQ(model.space(1)->owner, boris);
  EXPECT_TRUE(out.fresh_state.count(alice) && out.fresh_state.count(vera));
  EXPECT_EQ(model.state_for(boris)["spaces"][0]["role"], 2);
  EXPECT_EQ(model.state_for(alice)["spaces"][0]["role"], 1) << "the old owner stays on as a moderator";
}

TEST_F(ServiceBots, TheFilterRefusesAFilteredMessageWithItsDraftAndTheLogNamesIt) {
  // "terms" holds one phrase per line. The state returns the text untouched, yet the second phrase
  // matches without its surrounding spaces.
  ask(alice, {{"t", "automod"},
              {"space", 1},
              {"terms", "Спам\n  реклама  \n"},
              {"links", true},
              {"repeat", nullptr},
              {"mentions", 2}});
  EXPECT_EQ(
      model.state_for(boris)["filters"],
      (json::array({{{"gid", 1}, {"terms", "Спам\n  реклама  \n"}, {"links", 1}, {"repeat", 0}, {"mentions", 2}}})));
  // With "mentions" at 2, "@a @b" passes and "@a @b @c" is refused.
  struct Case {
    const char* body;
    bool refused;
  } cases[] = {
      {"купите рекламу", false},  // the phrase is "реклама", not a part of it
      {"лучшая реклама тут", true}, {"see www.example.org", true}, {"@a @b", false},
      {"@a @b @c", true},           {"обычный текст", false},
  };
  for (const auto& c : cases) {
    CommunityOutcome out;
    // False is the right answer for a message that passes, as it is then left to the message path.
    const bool answered =
        handle_moderation_request(model, boris, {{"t", "send"}, {"room", 10}, {"body", c.body}}, NOW, out);
    EXPECT_EQ(answered, c.refused) << c.body;
    if (!c.refused) continue;
    const json error = first_of(out, "error");
    EXPECT_EQ(error["restore"], (json{{"room", 10}, {"body", c.body}})) << "the draft comes back";
  }
  // Edits are filtered too, or a harmless message could be turned into a filtered one afterwards.
  CommunityOutcome edit;
  EXPECT_TRUE(handle_moderation_request(model, boris, {{"t", "edit"}, {"room", 10}, {"id", 1}, {"body", "реклама"}},
                                        NOW, edit));
  CommunityOutcome own;
  EXPECT_FALSE(handle_moderation_request(model, alice, {{"t", "send"}, {"room", 10}, {"body", "реклама"}}, NOW, own))
      << "whoever moderates messages is not checked";

  const AccessOutcome asked = apply_access_request(model, alice, {{"t", "audit"}, {"space", 1}}, NOW);
  ASSERT_EQ(asked.replies.size(), 1u);
  const json log = asked.replies[0];
  ASSERT_TRUE(log["list"].is_array());
  // Three sends and one edit were refused, but just two entries are demanded, so the test does not
  // fix how many refusals are logged.
  ASSERT_GE(log["list"].size(), 2u);
  EXPECT_EQ(log["list"][0]["event"], "filtered") << "newest first";
  EXPECT_EQ(log["list"][0]["login"], "boris");
  EXPECT_EQ(log["list"].back()["event"], "automod");
  EXPECT_EQ(log["list"].back()["at"], NOW);
}
