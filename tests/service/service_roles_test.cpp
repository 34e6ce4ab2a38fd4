// The loopback service's roles and rights as clients meet them: what an
// owner, a moderator and a member see in their state, who may change roles,
// and the fresh state every member gets after a change.
#include <gtest/gtest.h>

#include <ctime>

#include "session_harness.h"

namespace {
using nlohmann::json;

// Each right is a single bit, so sets of rights are joined with | and tested with &.
constexpr std::int64_t INVITES = 0x2000, PIN = 0x100, SEND = 0x2, MANAGE_SERVER = 0x100000;
// What a member holds with no role at all: bits 0 to 7 and bit 22. SEND (0x2) lies inside this
// set, while PIN, INVITES and MANAGE_SERVER lie outside it, so seeing one of those three proves
// that a role granted it.
constexpr std::int64_t DEFAULTS = 0x4000FF;

class ServiceRoles : public SessionTest {
 protected:
  // Gives each login a folder of its own under home_, so several people can be signed in at once
  // within a test. It returns after "ready" and leaves the state that follows unread, so the first
  // state_after() on the client yields the sign-in state.
  std::unique_ptr<Client> person(const std::string& login, const std::string& password) {
    auto client = std::make_unique<Client>(home_.path() / login, config());
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    return client;
  }
  // Moves on to the next "state" with each call. A test therefore reads the sign-in state first,
  // even when it has no use for it, or it would take that one for the answer to its change.
  static json state_after(Client& client) { return client.events().next_type("state"); }
  // Finds a record by its id, with a missing list treated as an empty one. When nothing matches
  // the result is a null json, on which value() throws instead of giving its default, so a missing
  // record still fails the test.
  static json record(const json& state, const char* list, std::int64_t id, const char* key = "id") {
    for (const json& r : state.value(list, json::array()))
      if (r.value(key, std::int64_t{0}) == id) return r;
    return nullptr;
  }
};

TEST_F(ServiceRoles, TheStateCarriesRanksRightsRolesAndBadges) {
  auto alice = person("alice", "alice-pass-1");
  auto vera = person("vera", "vera-pass-3");
  const json owner = state_after(*alice);
  const json member = state_after(*vera);
  const json owner_space = record(owner, "spaces", 1), member_space = record(member, "spaces", 1);
  EXPECT_EQ(owner_space.value("role", -1), 2);
  EXPECT_EQ(owner_space.value("position", -1), 2000);
  // All 24 low bits are set: the owner's rights do not depend on any role.
  EXPECT_EQ(owner_space.value("perms", 0), 0xFFFFFF);
  EXPECT_EQ(member_space.value("role", -1), 0);
  // Vera's demo role grants pinning and polls and ranks her at 20.
  EXPECT_EQ(member_space.value("perms", 0), DEFAULTS | PIN);
  EXPECT_EQ(member_space.value("position", -1), 20);
  EXPECT_EQ(record(member, "rooms", 10).value("perms", 0), DEFAULTS | PIN);
  EXPECT_GE(member.at("roles").size(), 2u);
  EXPECT_EQ(record(member, "roles", 2).value("open", -1), 1);
  ASSERT_EQ(member.at("badges").size(), 1u);
  EXPECT_EQ(member["badges"][0].value("role_id", 0), 1);
  EXPECT_EQ(member["badges"][0].value("uid", 0), service_->user_id("vera"));
  // An end of 0 does not count as a time already past, since the badge still gives Vera the PIN
  // right seen above.
  EXPECT_EQ(member["badges"][0].value("until", -1), 0);
}

TEST_F(ServiceRoles, AnOpenRoleGrantingInvitesReachesTheMemberWhoPicksIt) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  state_after(*alice);
  state_after(*boris);
  RoleSave role;
  role.space = 1;
  role.name = "Куратор";
  role.color = 3;
  role.priority = 1;
  role.open = true;
  role.grant = INVITES;
  alice->send(role_save_request(role));
  const json after = state_after(*boris);
  json created;
  for (const json& r : after.at("roles"))
    if (r.value("name", "") == "Куратор") created = r;
  // Stops here when the role was not found, because value() on a null json would throw below.
  ASSERT_TRUE(created.is_object()) << "every member hears of the new role";
  EXPECT_EQ(created.value("grant_mask", 0), INVITES);
  EXPECT_EQ(created.value("open", 0), 1);
  // The role exists but Boris has not picked it yet, so its grant must not reach him.
  EXPECT_EQ(record(after, "spaces", 1).value("perms", 0) & INVITES, 0);

  boris->send(role_pick_request(1, created.value("id", 0), false));
  const json picked = state_after(*boris);
  // The grant is added to what he had: 0x4000FF | 0x2000 = 0x4020FF.
  EXPECT_EQ(record(picked, "spaces", 1).value("perms", 0), DEFAULTS | INVITES);
  EXPECT_EQ(record(picked, "spaces", 1).value("position", -1), 0) << "an open role gives no rank";
  boris->send(space_action_request("invite_list", 1));
  // Accepts the refusal as well as the list, so a refused request shows up at once as the wrong
  // type instead of as a wait that runs out.
  const json answer = boris->events().next([](const json& e) {
    const std::string t = EventLog::type_of(e);
    return t == "invitations" || t == "error";
  });
  EXPECT_EQ(EventLog::type_of(answer), "invitations") << "the right lets him list the invitations";

  alice->send(space_action_request("audit", 1));
  const json log = alice->events().next_type("audit");
  // Both entries must exist before they are indexed: [] on a const json does not check its bounds.
  ASSERT_GE(log.at("list").size(), 2u);
  EXPECT_EQ(log["list"][0].value("event", ""), "role_pick") << "newest first";
  EXPECT_EQ(log["list"][0].value("login", ""), "boris");
  EXPECT_EQ(log["list"][1].value("event", ""), "role_save");
}

TEST_F(ServiceRoles, RequestsBeyondTheSendersRightsAreRefused) {
  auto vera = person("vera", "vera-pass-3");
  state_after(*vera);
  struct Case {
    const char* what;
    json request;
  } cases[] = {
      {"a member creates a role", role_save_request(RoleSave{1, 0, "x", 1, nullptr, nullptr, nullptr, 1, 0, 0})},
      {"a member picks a closed role", role_pick_request(1, 1, true)},
      {"a member gives a role", assign_request(1, service_->user_id("demo"), 2, 0, false)},
      {"a member renames the space", space_request(1, "Захвачено", nullptr)},
      {"a member reads the log", space_action_request("audit", 1)},
      {"a member asks for someone else's rights", member_action_request("effective", 1, service_->user_id("alice"))},
      {"a space the sender is not in", role_pick_request(2, 3, false)},
  };
  // One request at a time, each answered before the next is sent, so an error belongs to the case
  // it is reported under.
  for (const Case& c : cases) {
    vera->send(c.request);
    EXPECT_FALSE(vera->events().next_type("error").is_null()) << c.what;
  }
  bool touched = false;
  // An error only shows what the sender was told. The model itself shows that neither the role "x"
  // nor the new space name was stored.
  service_->with_model([&](ServiceModel& model) {
    for (const auto& r : model.access.roles) touched = touched || r.name == "x";
    touched = touched || model.space(1)->name != "Кестрел-клуб";
  });
  EXPECT_FALSE(touched);
}

TEST_F(ServiceRoles, AssignedRolesEndAtTheirTimeAndDenyWins) {
  auto alice = person("alice", "alice-pass-1");
  state_after(*alice);
  RoleSave muted;
  muted.space = 1;
  muted.name = "Тишина";
  muted.priority = 50;
  // The two denied rights come from different places: SEND from the defaults, PIN from Vera's demo
  // role. The deny has to remove both.
  muted.deny = SEND | PIN;
  muted.grant = MANAGE_SERVER;
  alice->send(role_save_request(muted));
  const json saved = state_after(*alice);
  std::int64_t id = 0;
  for (const json& r : saved.at("roles"))
    if (r.value("name", "") == "Тишина") id = r.value("id", 0);
  ASSERT_GT(id, 0);
  const std::int64_t vera_id = service_->user_id("vera");
  // The 3600 is a duration in seconds; the service turns it into an end time, which is checked
  // below.
  alice->send(assign_request(1, vera_id, id, 3600, false));
  state_after(*alice);
  alice->send(member_action_request("effective", 1, vera_id));
  const json effective = alice->events().next_type("effective");
  EXPECT_EQ(effective.value("id", 0), vera_id);
  ASSERT_FALSE(effective.at("list").empty());
  const std::int64_t perms = effective["list"][0].value("perms", 0);
  EXPECT_EQ(perms & (SEND | PIN), 0) << "a deny beats the grant of her other role";
  EXPECT_NE(perms & MANAGE_SERVER, 0);
  // Taken from the stored badge so that the exact end is known. It stays 0 when there is no such
  // badge, and the comparison with the clock then fails.
  std::int64_t until = 0;
  service_->with_model([&](ServiceModel& model) {
    for (const auto& b : model.access.badges)
      if (b.uid == vera_id && b.role == id) until = b.until;
  });
  // The service read its own clock a little earlier, hence the margin of 30 seconds.
  EXPECT_NEAR(static_cast<double>(until), static_cast<double>(std::time(nullptr) + 3600), 30);
  // In -1 every bit is set, so the MANAGE_SERVER check below cannot pass unless space_rights() has
  // replaced it.
  std::int64_t later = -1;
  // Passes the time in, so nobody waits an hour. Asking at exactly the end time shows that a badge
  // no longer counts in that second.
  service_->with_model([&](ServiceModel& model) { later = space_rights(model, vera_id, 1, until); });
  EXPECT_EQ(later & MANAGE_SERVER, 0) << "the badge has ended";
  // The deny ends together with the grant, so the default right to send is back.
  EXPECT_NE(later & SEND, 0);
}
}  // namespace
