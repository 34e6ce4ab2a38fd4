/*
 * Checks account requests by calling handle_account_request directly on a ServiceModel filled with
 * the demo community, with no connection in between. ask() passes one request with a chosen time
 * and keeps the whole outcome in `last`, where a test can look at the replies, the users to
 * refresh and the sessions to end. The next ask() replaces `last`, so it must be read before that.
 * Because time is an argument, code steps and expiry are tested by moving `now` instead of
 * waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "service_account.h"
#include "service_model.h"

using nlohmann::json;

namespace {
// The step began at 1'800'000'000, a multiple of 30, so NOW + 14 still falls in it and NOW + 30 is
// the middle of the next one.
constexpr std::int64_t NOW = 1'800'000'015;  // 15 s into a 30-second step

class ServiceAccounts : public ::testing::Test {
 protected:
  void SetUp() override { load_demo_community(model); }
  // The lookup result is dereferenced unchecked here and in user(), so `login` must be an account
  // of the demo community.
  std::int64_t id(const char* login) const { return model.user_by_login(login)->id; }
  ServiceUser& user(const char* login) { return *model.user_by_login(login); }
  // The one reply of a request of `login`.
  json ask(const char* login, json request, std::int64_t now = NOW) {
    // Starting from an empty outcome keeps the replies of an earlier request out of the count
    // below.
    last = AccountOutcome{};
    EXPECT_TRUE(handle_account_request(model, id(login), request, now, last)) << request;
    // Null stands for no reply or for several. Indexing that returned temporary with "t" gives
    // null again, so a comparison with an expected name fails instead of throwing.
    return last.replies.size() == 1 ? last.replies[0] : json();
  }
  // Turns the second factor on for `login`; returns the secret.
  std::string enable_factor(const char* login, const char* password) {
    const json setup = ask(login, {{"t", "factor_begin"}, {"password", password}, {"otp", ""}});
    const std::string secret = setup.value("secret", "");
    // Confirming spends the code of the step around NOW, so a test that needs a code afterwards
    // has to take one from a later step or use a backup code.
    ask(login, {{"t", "factor_confirm"}, {"otp", totp_code(secret, NOW)}});
    backup_codes = last.replies.at(0).value("codes", json::array());
    return secret;
  }
  ServiceModel model;
  AccountOutcome last;
  json backup_codes;
};
}  // namespace

TEST_F(ServiceAccounts, TwoFactorSetUpNeedsThePasswordAndAFreshCode) {
  EXPECT_EQ(ask("alice", {{"t", "factor_begin"}, {"password", "wrong"}, {"otp", ""}})["t"], "error");
  const json setup = ask("alice", {{"t", "factor_begin"}, {"password", "alice-pass-1"}, {"otp", ""}});
  ASSERT_EQ(setup["t"], "factor_setup");
  const std::string secret = setup["secret"];
  // 20 bytes are 160 bits, and Base32 puts 5 bits in a character: 160 / 5 = 32.
  EXPECT_EQ(secret.size(), 32u);  // 20 bytes in Base32
  EXPECT_EQ(setup["security"]["mfa"], false);

  EXPECT_EQ(ask("alice", {{"t", "factor_confirm"}, {"otp", "000000"}})["t"], "error");
  // Too late: the set-up lasts ten minutes.
  EXPECT_EQ(ask("alice", {{"t", "factor_confirm"}, {"otp", totp_code(secret, NOW + 700)}}, NOW + 700)["t"], "error");
  // The wrong code and the late one left the set-up pending: the same secret still confirms it at
  // NOW, within its ten minutes.
  const json codes = ask("alice", {{"t", "factor_confirm"}, {"otp", totp_code(secret, NOW)}});
  ASSERT_EQ(codes["t"], "factor_codes");
  EXPECT_EQ(codes["codes"].size(), BACKUP_CODE_COUNT);
  // This flag says whether the listed codes are a recovery key. The one under "security" says
  // whether the account has such a key, which alice does without asking for one here.
  EXPECT_EQ(codes["recovery"], false);
  EXPECT_EQ(codes["security"], json({{"mfa", true}, {"backups", 10}, {"recovery", true}}));
  EXPECT_EQ(model.state_for(id("alice"))["security"]["mfa"], true);
}

TEST_F(ServiceAccounts, SignInCodesWorkOnceEach) {
  ServiceUser& alice = user("alice");
  // The function returns the reason for a refusal, so an empty text means the sign-in may go on.
  EXPECT_EQ(second_factor_refusal(alice, "", NOW), "");  // no second factor yet
  const std::string secret = enable_factor("alice", "alice-pass-1");
  EXPECT_NE(second_factor_refusal(alice, "", NOW).find("код"), std::string::npos);
  // The code that confirmed the set-up is spent; the next step's is fresh.
  EXPECT_FALSE(second_factor_refusal(alice, totp_code(secret, NOW), NOW).empty());
  EXPECT_EQ(second_factor_refusal(alice, totp_code(secret, NOW + 30), NOW + 30), "");
  // NOW + 31 is one second further into the step whose code was just used, so the code is still
  // current but already spent.
  EXPECT_FALSE(second_factor_refusal(alice, totp_code(secret, NOW + 30), NOW + 31).empty());
  const std::string backup = backup_codes[3];
  // Spaces around a backup code are ignored, and a backup code does the work of a current one.
  EXPECT_EQ(second_factor_refusal(alice, " " + backup + " ", NOW + 40), "");
  EXPECT_FALSE(second_factor_refusal(alice, backup, NOW + 41).empty());
  // One of the ten backup codes was used; the refused second try with it takes no other.
  EXPECT_EQ(security_of(alice)["backups"], 9);
}

TEST_F(ServiceAccounts, FactorCommandsCheckPasswordAndCode) {
  const std::string secret = enable_factor("vera", "vera-pass-3");
  // The code of NOW has been spent by the set-up, so this one comes from two steps later.
  const std::string code = totp_code(secret, NOW + 60);
  EXPECT_EQ(ask("vera", {{"t", "factor_replace"}, {"password", "vera-pass-3"}, {"otp", ""}})["t"], "error");
  const json fresh = ask("vera", {{"t", "factor_replace"}, {"password", "vera-pass-3"}, {"otp", code}}, NOW + 60);
  ASSERT_EQ(fresh["t"], "factor_codes");
  EXPECT_NE(fresh["codes"], backup_codes);
  // A fresh backup code serves as the second factor here, and the disabling below takes the next
  // one because each works once.
  const json key = ask("vera", {{"t", "recovery_key"}, {"password", "vera-pass-3"}, {"otp", fresh["codes"][0]}});
  ASSERT_EQ(key["t"], "factor_codes");
  EXPECT_EQ(key["recovery"], true);
  ASSERT_EQ(key["codes"].size(), 1u);
  EXPECT_EQ(key["codes"][0].get<std::string>().size(), RECOVERY_KEY_CHARS);
  EXPECT_TRUE(secret_matches(user("vera").recovery, key["codes"][0]));
  const json off = ask("vera", {{"t", "factor_disable"}, {"password", "vera-pass-3"}, {"otp", fresh["codes"][1]}});
  // Turning the factor off drops the remaining backup codes but keeps the recovery key that was
  // made before.
  EXPECT_EQ(off, json({{"t", "factor_off"}, {"security", {{"mfa", false}, {"backups", 0}, {"recovery", true}}}}));
}

TEST_F(ServiceAccounts, PasswordChangeEndsTheSessions) {
  EXPECT_EQ(ask("boris", {{"t", "password"}, {"old", "nope"}, {"new", "brand-new-pass"}, {"otp", ""}})["t"], "error");
  EXPECT_EQ(ask("boris", {{"t", "password"}, {"old", "boris-pass-2"}, {"new", "short"}, {"otp", ""}})["t"], "error");
  // Neither the wrong old password nor the too short new one may have touched the stored password.
  EXPECT_TRUE(secret_matches(user("boris").password, "boris-pass-2"));
  ask("boris", {{"t", "password"}, {"old", "boris-pass-2"}, {"new", "brand-new-pass"}, {"otp", ""}});
  EXPECT_TRUE(last.end_sessions);
  // Besides ending the sessions, the change queues exactly one message to a user.
  ASSERT_EQ(last.to_users.size(), 1u);
  EXPECT_EQ(last.to_users[0].second, json({{"t", "password_changed"}}));
  EXPECT_TRUE(secret_matches(user("boris").password, "brand-new-pass"));
}

TEST_F(ServiceAccounts, SpacesAreCreated) {
  const json opened = ask("vera", {{"t", "create"}, {"name", "  Орбита "}});
  ASSERT_EQ(opened["t"], "open");
  const ServiceSpace* orbit = model.space(opened["space"]);
  ASSERT_NE(orbit, nullptr);
  // The name is stored without the spaces around it. A name of nothing but spaces is therefore
  // empty and is refused at the end of this test.
  EXPECT_EQ(orbit->name, "Орбита");
  EXPECT_EQ(orbit->owner, id("vera"));
  EXPECT_EQ(last.refresh, std::vector<std::int64_t>{id("vera")});
  EXPECT_EQ(ask("vera", {{"t", "create"}, {"name", "   "}})["t"], "error");
}

TEST_F(ServiceAccounts, FriendRequestsAnswersRemovalsAndBlocks) {
  const std::int64_t demo = id("demo"), vera = id("vera");
  ask("demo", {{"t", "friend"}, {"login", "vera"}});
  // Gives 1 for friends, 0 for a request still waiting and -1 for no contact, whichever of the two
  // sent the request.
  auto contact = [&] {
    for (const auto& c : model.contacts)
      if ((c.sender == demo && c.target == vera) || (c.sender == vera && c.target == demo)) return c.accepted ? 1 : 0;
    return -1;
  };
  EXPECT_EQ(contact(), 0);
  EXPECT_EQ(ask("demo", {{"t", "friend"}, {"login", "nobody"}})["t"], "error");
  EXPECT_EQ(ask("demo", {{"t", "friend"}, {"login", "demo"}})["t"], "error");
  // Vera's own request towards demo finds his waiting one and accepts it, so the contact goes from
  // 0 to 1.
  ask("vera", {{"t", "friend"}, {"user", demo}, {"login", "demo"}});  // answering it
  EXPECT_EQ(contact(), 1);
  ask("vera", {{"t", "remove"}, {"user", demo}});
  EXPECT_EQ(contact(), -1);
  ask("vera", {{"t", "block"}, {"user", demo}});
  EXPECT_EQ(model.state_for(vera)["blocked"], json({demo}));
  // While vera blocks demo, his request to her is refused.
  EXPECT_EQ(ask("demo", {{"t", "friend"}, {"login", "vera"}})["t"], "error");
  ask("vera", {{"t", "unblock"}, {"user", demo}});
  EXPECT_EQ(model.state_for(vera)["blocked"], json::array());
}

TEST_F(ServiceAccounts, GroupsAreMadeOfFriendsOnly) {
  const std::int64_t alice = id("alice"), boris = id("boris"), vera = id("vera"), demo = id("demo");
  // A group needs at least two others besides its maker, so boris alone is not enough.
  EXPECT_EQ(ask("alice", {{"t", "group"}, {"users", {boris}}, {"name", "Двое"}})["t"], "error");
  // Demo is not among alice's friends, and one such person is enough to refuse the whole group.
  EXPECT_EQ(ask("alice", {{"t", "group"}, {"users", {boris, demo}}, {"name", "Чужой"}})["t"], "error");
  EXPECT_EQ(ask("alice", {{"t", "group"}, {"users", {boris, vera}}, {"name", "  "}})["t"], "error");
  const json opened = ask("alice", {{"t", "group"}, {"users", {boris, vera}}, {"name", "Вечерний кооп"}});
  ASSERT_EQ(opened["t"], "open");
  const std::int64_t group = opened["space"];
  // The maker comes first, followed by the others in the order of the request.
  EXPECT_EQ(model.space(group)->members, (std::vector<std::int64_t>{alice, boris, vera}));
  json listed;
  // The state needs a variable of its own: looping over state_for(vera)["spaces"] directly would
  // keep a reference into a temporary that may be gone before the loop begins.
  const json state = model.state_for(vera);
  for (const auto& s : state["spaces"])
    if (s["id"] == group) listed = s;
  EXPECT_EQ(listed.value("name", ""), "Вечерний кооп");
  EXPECT_EQ(listed.value("other", 0), -1);
  EXPECT_EQ(listed.value("owner", 0), alice);

  // Boris is a member but not the owner, so he may not rename the group.
  EXPECT_EQ(ask("boris", {{"t", "group_name"}, {"space", group}, {"name", "Моя"}})["t"], "error");
  ask("alice", {{"t", "group_name"}, {"space", group}, {"name", "Кооп"}});
  EXPECT_EQ(model.space(group)->name, "Кооп");
  ask("boris", {{"t", "group_leave"}, {"space", group}});
  EXPECT_FALSE(model.is_member(boris, group));
  // The one who left must be refreshed too, although the member list no longer leads to him.
  EXPECT_NE(std::find(last.refresh.begin(), last.refresh.end(), boris), last.refresh.end());
}

TEST_F(ServiceAccounts, ProfilesAndSpaceProfilesReachTheState) {
  const std::int64_t alice = id("alice");
  ask("alice", {{"t", "profile"},
                {"name", "Аля"},
                {"bio", "привет"},
                {"status", "тут"},
                {"avatar", "pet3"},
                {"banner", ""},
                {"decor", 9},
                {"color", 10},
                {"space", 0}});
  json me;
  const json state = model.state_for(id("boris"));
  for (const auto& p : state["people"])
    if (p["id"] == alice) me = p;
  EXPECT_EQ(me["name"], "Аля");
  EXPECT_EQ(me["avatar"], "pet3");
  // The request sent decor 9 and color 10. Such numbers are changed to 3 and 2, while the bio of
  // 201 characters below is refused outright.
  EXPECT_EQ(me["decor"], 3);
  EXPECT_EQ(me["color"], 2);
  EXPECT_EQ(ask("alice", {{"t", "profile"}, {"name", "A"}, {"bio", std::string(201, 'x')}})["t"], "error");

  ask("alice", {{"t", "guild_profile"}, {"space", 1}, {"name", "Алиса в клубе"}, {"decor", 1}});
  // Vera shares server 1 with alice and so receives the profile alice uses there.
  const json profiles = model.state_for(id("vera"))["profiles"];
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["name"], "Алиса в клубе");
  EXPECT_EQ(model.state_for(id("vera"))["profiles"], profiles);
  EXPECT_TRUE(model.state_for(alice)["profiles"].size() == 1);
  ask("alice", {{"t", "guild_profile"}, {"space", 1}, {"remove", true}});
  EXPECT_TRUE(model.state_for(alice)["profiles"].empty());
  EXPECT_EQ(ask("vera", {{"t", "guild_profile"}, {"space", 2}, {"name", "x"}})["t"], "error");  // not a member
}

TEST_F(ServiceAccounts, TheStoredCommunityKeepsTheAccounts) {
  enable_factor("alice", "alice-pass-1");
  ask("alice", {{"t", "guild_profile"}, {"space", 1}, {"name", "Клубная"}});
  ask("vera", {{"t", "block"}, {"user", id("demo")}});
  ServiceModel copy;
  ASSERT_TRUE(copy.from_document(model.to_document()));
  EXPECT_EQ(copy.user_by_login("alice")->totp_secret, user("alice").totp_secret);
  EXPECT_EQ(security_of(*copy.user_by_login("alice")), security_of(user("alice")));
  // Vera's view is compared because it holds both changes: her own block of demo and alice's
  // profile in the server they share.
  const json kept = copy.state_for(id("vera")), original = model.state_for(id("vera"));
  for (const char* key : {"people", "profiles", "blocked", "security", "contacts"})
    EXPECT_EQ(kept[key], original[key]) << key;
}
