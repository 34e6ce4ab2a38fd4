// The loopback service's community requests, answered on the demo
// community's model as the service does under its lock.
#include "service_community.h"

#include <gtest/gtest.h>

#include "service_model.h"

using nlohmann::json;

namespace {

constexpr std::int64_t NOW = 1781552400;

class ServiceCommunityRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    load_demo_community(model);
    alice = model.user_by_login("alice")->id;
    boris = model.user_by_login("boris")->id;
    vera = model.user_by_login("vera")->id;
    demo = model.user_by_login("demo")->id;
    // Vera is not in the club yet; its bot, which greets newcomers, stays out of these tests.
    std::erase(model.spaces[0].members, vera);
    model.moderation.bots.clear();
  }
  CommunityOutcome ask(std::int64_t uid, json request, std::int64_t now = NOW) {
    CommunityOutcome out;
    EXPECT_TRUE(handle_community_request(model, uid, request, now, out)) << request.dump();
    return out;
  }
  static json first_of(const CommunityOutcome& out, const std::string& type) {
    for (const auto& m : out.to_sender)
      if (m.value("t", "") == type) return m;
    return nullptr;
  }
  std::string make_invite(std::int64_t quota, std::int64_t seconds, std::int64_t role = 0) {
    auto out =
        ask(alice, {{"t", "invite_add"}, {"space", 1}, {"quota", quota}, {"seconds", seconds}, {"role_id", role}});
    return first_of(out, "invite_created").value("code", "");
  }

  ServiceModel model;
  std::int64_t alice = 0, boris = 0, vera = 0, demo = 0;
};

}  // namespace

TEST_F(ServiceCommunityRequests, AOneUseLinkLetsOnePersonInAndCountsTheUse) {
  const std::string code = make_invite(1, 86400, 7);
  ASSERT_FALSE(code.empty());
  auto joined = ask(vera, {{"t", "join"}, {"code", code}});
  EXPECT_TRUE(model.is_member(vera, 1));
  EXPECT_EQ(first_of(joined, "open"), (json{{"t", "open"}, {"space", 1}}));
  EXPECT_TRUE(joined.fresh_state.count(vera));
  EXPECT_TRUE(joined.fresh_state.count(alice));
  EXPECT_EQ(model.community.badges.at({1, vera}), 7);
  // The owner's list shows the use at once.
  ASSERT_EQ(joined.to_user.size(), 1u);
  EXPECT_EQ(joined.to_user[0].first, alice);
  EXPECT_EQ(joined.to_user[0].second["list"][0]["uses"], 1);
  EXPECT_EQ(joined.to_user[0].second["list"][0]["quota"], 1);

  // Used up: the next person is refused, the list still shows it as 1 / 1.
  std::erase(model.spaces[0].members, demo);
  auto refused = ask(demo, {{"t", "join"}, {"code", code}});
  EXPECT_FALSE(model.is_member(demo, 1));
  EXPECT_FALSE(first_of(refused, "error").is_null());
  auto list = first_of(ask(alice, {{"t", "invite_list"}, {"space", 1}}), "invitations");
  ASSERT_EQ(list["list"].size(), 1u);
  EXPECT_EQ(list["list"][0]["uses"], 1);
}

TEST_F(ServiceCommunityRequests, ExpiredAndRevokedLinksLetNobodyIn) {
  const std::string expiring = make_invite(5, 600);
  ask(vera, {{"t", "join"}, {"code", expiring}}, NOW + 600);
  EXPECT_FALSE(model.is_member(vera, 1));
  const std::string revoked = make_invite(5, 3600);
  ask(alice, {{"t", "invite_revoke"}, {"space", 1}, {"code", revoked}});
  CommunityOutcome out;
  EXPECT_FALSE(handle_community_request(model, vera, {{"t", "join"}, {"code", revoked}}, NOW, out))
      << "a code nobody gave out is left to the service's other joins";
  EXPECT_FALSE(model.is_member(vera, 1));
}

TEST_F(ServiceCommunityRequests, OnlyTheOwnerManagesInvitesAndThePermanentCodeJoins) {
  auto refused = ask(boris, {{"t", "invite_add"}, {"space", 1}, {"quota", 1}, {"seconds", 600}, {"role_id", 0}});
  EXPECT_FALSE(first_of(refused, "error").is_null());
  EXPECT_TRUE(model.community.invites.empty());
  json state = model.state_for(alice);
  const std::string code = state["spaces"][0].value("code", "");
  EXPECT_EQ(state["spaces"][0]["role"], 2);
  EXPECT_EQ(model.state_for(boris)["spaces"][0]["code"], code) << "the code stays the same between states";
  ask(vera, {{"t", "join"}, {"code", code}});
  EXPECT_TRUE(model.is_member(vera, 1));
  ask(alice, {{"t", "invite"}, {"space", 1}});
  EXPECT_NE(model.state_for(alice)["spaces"][0]["code"], code);
}

TEST_F(ServiceCommunityRequests, EventsCarryTheInstantAndCountWhoGoes) {
  auto saved = ask(alice, {{"t", "event_save"},
                           {"space", 1},
                           {"room", 12},
                           {"id", nullptr},
                           {"name", "Игры"},
                           {"topic", ""},
                           {"at", NOW + 3600},
                           {"minutes", 60}});
  ASSERT_EQ(model.community.events.size(), 1u);
  const std::int64_t id = model.community.events[0].id;
  EXPECT_EQ(model.community.events[0].at, NOW + 3600);
  ask(boris, {{"t", "attend"}, {"space", 1}, {"id", id}, {"going", true}});
  const json calendar = model.state_for(alice)["calendar"];
  ASSERT_EQ(calendar.size(), 1u);
  EXPECT_EQ(calendar[0]["total"], 1);
  EXPECT_EQ(calendar[0]["going"], 0);
  EXPECT_EQ(model.state_for(boris)["calendar"][0]["going"], 1);
  auto edited = ask(alice, {{"t", "event_save"},
                            {"space", 1},
                            {"room", 10},
                            {"id", id},
                            {"name", "Игры 2"},
                            {"topic", ""},
                            {"at", NOW},
                            {"minutes", 30}});
  EXPECT_EQ(model.community.events.size(), 1u);
  EXPECT_EQ(model.community.events[0].going.size(), 1u);
  // Every member hears of it with their own attendance.
  EXPECT_EQ(edited.to_user.size(), model.spaces[0].members.size());
  ask(boris, {{"t", "event_drop"}, {"space", 1}, {"id", id}});
  EXPECT_EQ(model.community.events.size(), 1u) << "only the owner cancels";
  ask(alice, {{"t", "event_drop"}, {"space", 1}, {"id", id}});
  EXPECT_TRUE(model.community.events.empty());
}

TEST_F(ServiceCommunityRequests, BookmarksListWhatIsStillThereAndSurviveARestart) {
  const std::int64_t first = model.messages[0].id, second = model.messages[1].id;
  EXPECT_FALSE(first_of(ask(boris, {{"t", "save_post"}, {"id", first}}), "saved_post").is_null());
  ask(boris, {{"t", "save_post"}, {"id", second}});
  ask(boris, {{"t", "save_post"}, {"id", first}});
  json list = first_of(ask(boris, {{"t", "saved"}}), "saved_posts")["list"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], first);
  EXPECT_EQ(list[0]["rid"], 10);
  EXPECT_EQ(list[0]["author"], "Алиса Смирнова");
  ask(boris, {{"t", "save_post"}, {"id", first}, {"remove", true}});

  ServiceModel restarted;
  ASSERT_TRUE(restarted.from_document(model.to_document()));
  CommunityOutcome out;
  ASSERT_TRUE(handle_community_request(restarted, boris, {{"t", "saved"}}, NOW, out));
  ASSERT_EQ(out.to_sender[0]["list"].size(), 1u);
  EXPECT_EQ(out.to_sender[0]["list"][0]["id"], second);
}

TEST_F(ServiceCommunityRequests, ThreadsAndLocatedMessagesComeAsLists) {
  const std::int64_t root = model.messages[0].id;
  model.add_message(10, boris, "ответ").reply = root;
  const json thread = ask(alice, {{"t", "thread"}, {"room", 10}, {"id", root}}).to_sender.at(0);
  EXPECT_EQ(thread["t"], "thread");
  EXPECT_EQ(thread["id"], root);
  ASSERT_EQ(thread["list"].size(), 2u);
  const json located = ask(alice, {{"t", "locate"}, {"room", 10}, {"id", model.messages[1].id}}).to_sender.at(0);
  EXPECT_EQ(located["list"].back()["id"], model.messages[1].id);
  EXPECT_EQ(located["list"].size(), 2u);
}

TEST_F(ServiceCommunityRequests, EmojiBelongToTheirSpaceAndOnlyTheOwnerChangesThem) {
  ask(alice, {{"t", "emote"}, {"space", 1}, {"name", "cat"}, {"image", "pet2"}});
  ask(boris, {{"t", "emote"}, {"space", 1}, {"name", "dog"}, {"image", "pet3"}});
  EXPECT_EQ(model.state_for(boris)["emotes"], (json::array({{{"gid", 1}, {"name", "cat"}, {"image", "pet2"}}})));
  EXPECT_TRUE(model.state_for(vera)["emotes"].empty());
  ask(alice, {{"t", "emote"}, {"space", 1}, {"name", "cat"}, {"remove", true}});
  EXPECT_TRUE(model.state_for(alice)["emotes"].empty());
}
