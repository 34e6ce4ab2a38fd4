// The loopback service's room settings, overrides and member moderation,
// answered on the demo community's model as the service does under its lock.
#include "service_rooms.h"

#include <gtest/gtest.h>

#include "service_model.h"

using nlohmann::json;

namespace {
// Every request gets the same time, so no result depends on the clock of the machine.
constexpr std::int64_t NOW = 1781552400;

class ServiceRooms : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so what one test changes in the model never reaches
  // another. The three logins have to exist in the demo community, as their ids are read straight
  // from the lookup.
  void SetUp() override {
    load_demo_community(model);
    alice = model.user_by_login("alice")->id;  // owns the club (space 1)
    boris = model.user_by_login("boris")->id;
    vera = model.user_by_login("vera")->id;
  }
  // The handler returns true when it has dealt with the request itself, and a refusal counts as
  // that too. Requests it leaves to others return false, so tests of those call the handler
  // directly instead of using ask().
  CommunityOutcome ask(std::int64_t uid, json request) {
    CommunityOutcome out;
    EXPECT_TRUE(handle_moderation_request(model, uid, request, NOW, out)) << request.dump();
    return out;
  }
  // The words of the first error to the sender, or an empty string when there is none. Comparing
  // with "" therefore means the request was accepted.
  static std::string refusal(const CommunityOutcome& out) {
    for (const auto& m : out.to_sender)
      if (m.value("t", "") == "error") return m.value("message", "");
    return {};
  }
  // Looks the room up in the state built for this person, not in model.rooms, because "perms"
  // differs from viewer to viewer. A room missing from that state gives a null json.
  json room_of(std::int64_t uid, std::int64_t id) {
    const json state = model.state_for(uid);
    for (const json& r : state["rooms"])
      if (r["id"] == id) return r;
    return nullptr;
  }
  bool in_space(std::int64_t uid, std::int64_t space) {
    const json state = model.state_for(uid);
    for (const json& s : state["spaces"])
      if (s["id"] == space) return true;
    return false;
  }
  ServiceModel model;
  std::int64_t alice = 0, boris = 0, vera = 0;
};
}  // namespace

TEST_F(ServiceRooms, ADeniedSendRightInOneRoomRefusesThePostWithItsDraftUntilTheReset) {
  // Subject 0 means everybody, and 2 is the bit of the right to send.
  ask(alice, {{"t", "overwrite"}, {"space", 1}, {"room", 11}, {"subject", 0}, {"grant", 0}, {"deny", 2}});
  EXPECT_EQ(room_of(boris, 11)["perms"].get<std::int64_t>() & 2, 0);
  EXPECT_EQ(room_of(boris, 10)["perms"].get<std::int64_t>() & 2, 2) << "other rooms keep the right";
  EXPECT_EQ(room_of(alice, 11)["perms"].get<std::int64_t>() & 2, 2) << "the owner keeps access";
  const json rules = model.state_for(boris)["rules"];
  ASSERT_EQ(rules.size(), 1u);
  // The state names the fields differently from the request: "rid" for "room", "grant_mask" for
  // "grant", "deny_mask" for "deny". Whole objects are compared, so an additional field fails too.
  EXPECT_EQ(rules[0], (json{{"rid", 11}, {"subject", 0}, {"grant_mask", 0}, {"deny_mask", 2}}));

  const auto refused = ask(boris, {{"t", "send"}, {"room", 11}, {"body", "можно?"}});
  ASSERT_EQ(refused.to_sender.size(), 1u);
  // The refusal hands back the room and the text, so what Boris wrote is not lost.
  EXPECT_EQ(refused.to_sender[0]["restore"], (json{{"room", 11}, {"body", "можно?"}}));
  CommunityOutcome elsewhere;
  // False means the handler has no objection and leaves the posting itself to the caller. It steps
  // in for a "send" just to refuse it.
  EXPECT_FALSE(handle_moderation_request(model, boris, {{"t", "send"}, {"room", 10}, {"body", "x"}}, NOW, elsewhere));

  // A member's own override comes last and wins over everybody's.
  ask(alice, {{"t", "overwrite"}, {"space", 1}, {"room", 11}, {"subject", -vera}, {"grant", 2}, {"deny", 0}});
  // A negative subject is one member's id. For Vera, the deny for everybody takes bit 2 away and
  // her own grant then puts it back; Boris meets the first step alone.
  EXPECT_EQ(room_of(vera, 11)["perms"].get<std::int64_t>() & 2, 2);
  EXPECT_EQ(room_of(boris, 11)["perms"].get<std::int64_t>() & 2, 0);

  // Without "grant" and "deny" the request is a reset, not an override with new values.
  ask(alice, {{"t", "overwrite"}, {"space", 1}, {"room", 11}, {"subject", 0}});
  EXPECT_EQ(room_of(boris, 11)["perms"].get<std::int64_t>() & 2, 2) << "the reset removes the override";
  CommunityOutcome after;
  EXPECT_FALSE(handle_moderation_request(model, boris, {{"t", "send"}, {"room", 11}, {"body", "x"}}, NOW, after));
}

TEST_F(ServiceRooms, OnlyTheRightHoldersChangeRoomsAndOverrides) {
  // Built inside the test because the requests use vera's id, which is known after SetUp().
  struct Case {
    const char* what;
    json request;
  } cases[] = {
      {"a new room", {{"t", "channel"}, {"space", 1}, {"name", "x"}, {"voice", false}}},
      {"a room's settings", {{"t", "rename"}, {"space", 1}, {"room", 10}, {"name", "x"}}},
      {"a room's deletion", {{"t", "drop_room"}, {"space", 1}, {"room", 10}}},
      {"an override", {{"t", "overwrite"}, {"space", 1}, {"room", 10}, {"subject", 0}, {"grant", 2}, {"deny", 0}}},
      {"a kick", {{"t", "kick"}, {"space", 1}, {"user", vera}}},
      {"the moderator standing", {{"t", "role"}, {"space", 1}, {"user", vera}, {"role", 1}}},
  };
  // Comparing the exact words matters: a request turned down for another reason, such as an
  // unknown member, would not prove that rights were checked.
  for (const auto& c : cases) EXPECT_EQ(refusal(ask(boris, c.request)), "Недостаточно прав") << c.what;
  // Neither the rename nor the deletion has touched room 10.
  EXPECT_EQ(model.room(10)->name, "общий");
}

TEST_F(ServiceRooms, TheEditorsFlagsAreKeptAndShownAsIntegers) {
  // Set directly in the model, so that there is an old category for the null in the request to
  // keep.
  for (auto& r : model.rooms)
    if (r.id == 10) r.category = "Клуб";
  // Flags arrive as true, false, 0 or null, and the state shows 1 or 0 for each. Null differs by
  // field: for "private" it reads as 0, for "category" it changes nothing.
  ask(alice, {{"t", "rename"},
              {"space", 1},
              {"room", 10},
              {"name", "главный"},
              {"topic", ""},
              {"voice", 0},
              {"private", nullptr},
              {"locked", true},
              {"forum", true},
              {"stage", false},
              {"slow", 30},
              {"capacity", nullptr},
              {"category", nullptr}});
  const json room = room_of(boris, 10);
  EXPECT_EQ(room["name"], "главный");
  EXPECT_EQ(room["locked"], 1);
  EXPECT_EQ(room["forum"], 1);
  EXPECT_EQ(room["private"], 0);
  EXPECT_EQ(room["slow"], 30);
  EXPECT_EQ(room["category"], "Клуб") << "a null category keeps the old one";

  // Asks for a voice room and a forum in one request, which cannot both hold; voice wins and the
  // stage flag stays.
  ask(alice, {{"t", "channel"}, {"space", 1}, {"name", "эфир"}, {"voice", true}, {"stage", true}, {"forum", true}});
  const ServiceRoom& created = model.rooms.back();
  EXPECT_TRUE(created.voice && created.stage);
  EXPECT_EQ(room_of(boris, created.id)["forum"], 0) << "a voice room is no forum";

  ask(alice, {{"t", "drop_room"}, {"space", 1}, {"room", created.id}});
  EXPECT_EQ(model.room(created.id), nullptr);
}

TEST_F(ServiceRooms, AKickedOrBannedMemberLosesTheSpaceAndTheOwnerSeesTheBan) {
  // fresh_state collects the ids of the people who are owed a new state. A kicked member has to be
  // in it although he has left the space, or he would go on seeing it.
  const auto kicked = ask(alice, {{"t", "kick"}, {"space", 1}, {"user", boris}});
  EXPECT_TRUE(kicked.fresh_state.count(boris)) << "the kicked member hears of it";
  EXPECT_FALSE(in_space(boris, 1));
  // Alice does have the right to kick, so a second kick fails on the missing member and gets other
  // words than a lack of rights.
  EXPECT_EQ(refusal(ask(alice, {{"t", "kick"}, {"space", 1}, {"user", boris}})), "Участник не найден");

  ask(alice, {{"t", "ban"}, {"space", 1}, {"user", vera}});
  EXPECT_FALSE(in_space(vera, 1));
  // The whole list is compared: it holds Vera alone, so the kick of Boris has left no ban behind.
  EXPECT_EQ(model.state_for(alice)["bans"], (json::array({{{"gid", 1}, {"uid", vera}, {"login", "vera"}}})));
  ask(alice, {{"t", "unban"}, {"space", 1}, {"user", vera}});
  EXPECT_TRUE(model.state_for(alice)["bans"].empty());
}

TEST_F(ServiceRooms, AModeratorRanksAboveMembersAndTheSwitchTakesTheStandingBack) {
  ask(alice, {{"t", "role"}, {"space", 1}, {"user", vera}, {"role", 1}});
  json member;
  // Kept in a variable because the loop runs over a part of it. Looping over
  // state_for(alice)["members"] directly would leave a reference into a temporary that is already
  // destroyed.
  const json named = model.state_for(alice);
  for (const json& m : named["members"])
    if (m["gid"] == 1 && m["uid"] == vera) member = m;
  EXPECT_EQ(member["role"], 1);
  // A moderator's rank of 1000 lies far above the 20 that Vera's demo role gives her.
  EXPECT_EQ(member["position"], 1000);
  EXPECT_EQ(refusal(ask(vera, {{"t", "kick"}, {"space", 1}, {"user", alice}})), "Недостаточно прав")
      << "nobody reaches the owner";
  EXPECT_EQ(refusal(ask(vera, {{"t", "kick"}, {"space", 1}, {"user", boris}})), "");
  ask(alice, {{"t", "role"}, {"space", 1}, {"user", vera}, {"role", 0}});
  const json withdrawn = model.state_for(alice);
  for (const json& m : withdrawn["members"])
    if (m["gid"] == 1 && m["uid"] == vera) {
      EXPECT_EQ(m["role"], 0);
    }
}
