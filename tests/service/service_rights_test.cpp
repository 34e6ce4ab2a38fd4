// Who may do what in the demo service: every request answered as the
// service answers it (its access, moderation, community and message paths)
// for the owner, a moderator, a member, a timed-out member, a banned person
// and an outsider; then the rules that bind rank, rooms, calls and media.
#include <gtest/gtest.h>

#include <ctime>

#include "service_account.h"
#include "service_calls.h"
#include "service_messages.h"
#include "service_model.h"
#include "service_moderation.h"
#include "service_roles.h"
#include "session_harness.h"

using nlohmann::json;

namespace {
// These ids must match the ones `load_demo_community` gives out; the tests address the club and
// its rooms by them.
constexpr std::int64_t CLUB = 1, GENERAL = 10, NEWS = 11, VOICE = 12, STAGE = 13;
constexpr std::int64_t VETERANS = 1, CHESS = 2;  // roles of the club: priority 20 and 8 (open)

// The handlers get the real time here, so tests that compare times must allow for the seconds that
// pass between a request and its check.
std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// What the service answered the sender: refused (an "error"), done (a reply,
// a delivery or a change) or nothing at all.
enum class Verdict { done, refused, silent };

// Brings the differing outcome types of the handlers into one shape, so a verdict needs no
// knowledge of who answered. A delivery pairs a list of recipients with the one message they all
// get.
struct Answer {
  std::vector<json> replies;
  std::vector<std::pair<std::vector<std::int64_t>, json>> deliveries;
  bool changed = false;

  // An "error" outweighs everything else: a request that changed something and also returned an
  // error counts as refused. Without an error, one reply, delivery or change is enough for done,
  // and silent is what remains when all three are absent.
  Verdict verdict() const {
    for (const json& r : replies)
      if (r.value("t", "") == "error") return Verdict::refused;
    return changed || !replies.empty() || !deliveries.empty() ? Verdict::done : Verdict::silent;
  }
  // Gives the text of the first error, or an empty string when there is none. Tests compare it
  // where the reason for a refusal matters, not just the refusal.
  std::string refusal() const {
    for (const json& r : replies)
      if (r.value("t", "") == "error") return r.value("message", "");
    return {};
  }
};

// The service's order: access requests, moderation and community, accounts, then messages.
Answer ask(ServiceModel& model, std::int64_t uid, const json& request) {
  Answer a;
  const std::string t = request.value("t", "");
  const std::int64_t now = unix_now();
  // The type alone decides here, and the request goes no further even if nothing came of it. An
  // access request without effect therefore ends as silent and is not offered to the later
  // handlers.
  if (is_access_request(t)) {
    AccessOutcome o = apply_access_request(model, uid, request, now);
    a.replies = o.replies;
    a.changed = o.changed;
    return a;
  }
  CommunityOutcome c;
  // Moderation has to be asked before messages: its filter claims a "send" it refuses and returns
  // false for one that passes, which then falls through to the message path below. The community
  // handler runs just when moderation declined, so both can share `c`.
  if (handle_moderation_request(model, uid, request, now, c) || handle_community_request(model, uid, request, now, c)) {
    a.replies = c.to_sender;
    // A change may show itself solely through the users who need a new state, so a filled
    // `fresh_state` counts as a change as well.
    a.changed = c.changed || !c.fresh_state.empty();
    for (const auto& [user, message] : c.to_user) a.deliveries.push_back({{user}, message});
    return a;
  }
  AccountOutcome account;
  if (handle_account_request(model, uid, request, now, account)) {
    a.replies = account.replies;
    a.changed = account.changed;
    return a;
  }
  // The last path. A type that no handler knows leaves `a` empty, and its verdict is silent.
  if (is_message_request(t)) {
    MessageOutcome o = handle_message_request(model, uid, request, now);
    a.replies = o.to_sender;
    a.deliveries = o.to_users;
    a.changed = o.changed;
  }
  return a;
}

// The demo club with one person of each standing, made once (passwords are
// slow to derive) and copied for every case.
struct Club {
  ServiceModel model;
  // `quiet` is the timed-out member. `target` is the plain member others act on, and `author`
  // wrote the post that the message cases try to change.
  std::int64_t owner = 0, moderator = 0, member = 0, quiet = 0, banned = 0, outsider = 0, target = 0, author = 0;
  std::int64_t authors_post = 0;

  // The static local runs the lambda on the first call and hands out the same const club
  // afterwards, so a test must copy it before changing anything. Ids taken from it stay valid in
  // each copy, because people and messages are remembered by id and not by pointer.
  static const Club& prepared() {
    static const Club club = [] {
      Club c;
      load_demo_community(c.model);
      c.owner = c.model.user_by_login("alice")->id;
      // Creates the account in either case; `member` decides whether the new user also enters the
      // club's member list.
      auto add = [&](const char* login, bool member) {
        const std::int64_t id = c.model.add_user(login, "pass", login).id;
        // Relies on the club being the first space: members are added by position, while the
        // moderator, the time-out and the ban below are keyed by `CLUB`.
        if (member) c.model.spaces[0].members.push_back(id);
        return id;
      };
      c.moderator = add("moder", true);
      c.member = add("member", true);
      c.quiet = add("quiet", true);
      // The banned person and the outsider both have an account and no membership. The entry in
      // `bans` is what tells them apart.
      c.banned = add("gone", false);
      c.outsider = add("stranger", false);
      c.target = add("target", true);
      c.author = add("nina", true);
      c.model.moderation.moderators.insert({CLUB, c.moderator});
      // The end lies an hour ahead of the real clock because `ask` reads that clock anew for each
      // request. Once it had passed, this person would answer like an ordinary member and the
      // expected refusals would no longer hold.
      c.model.moderation.timeouts[{CLUB, c.quiet}] = unix_now() + 3600;
      c.model.moderation.bans.insert({CLUB, c.banned});
      // Written straight into the model, past the checks and filters of the handlers. The id is
      // kept because the edit, delete, pin and react cases need a message by someone other than
      // the person asking.
      c.authors_post = c.model.add_message(GENERAL, c.author, "Сообщение Нины").id;
      return c;
    }();
    return club;
  }
};

// Each test works on its own copy of the prepared club, so it may kick, ban or delete freely. `as`
// sends a request through the handlers, and the two state helpers show the result as a given
// person would receive it.
class ServiceRights : public ::testing::Test {
 protected:
  void SetUp() override { club = Club::prepared(); }
  Answer as(std::int64_t uid, const json& request) { return ask(club.model, uid, request); }
  // Null means the room is missing from this person's state. That separates a hidden room from one
  // that is listed with fewer rights.
  json state_room(std::int64_t uid, std::int64_t id) {
    const json state = club.model.state_for(uid);
    for (const json& r : state["rooms"])
      if (r["id"] == id) return r;
    return nullptr;
  }
  // Shows how `viewer` sees `uid`. The space is compared too, since the list covers more than the
  // club and a person may be in several spaces.
  json state_member(std::int64_t viewer, std::int64_t uid) {
    const json state = club.model.state_for(viewer);
    for (const json& m : state["members"])
      if (m["gid"] == CLUB && m["uid"] == uid) return m;
    return nullptr;
  }
  // Puts a role and its badge directly into the model, so no rule about rank or rights can refuse
  // the setup. `grant` is a mask of `PERM_` bits. Both entries are filled by position, so a field
  // inserted in the middle of either struct would shift the values.
  std::int64_t role(const char* name, std::int64_t priority, std::int64_t grant, std::int64_t holder) {
    const std::int64_t id = club.model.access.next_role++;
    club.model.access.roles.push_back({id, CLUB, name, 0, priority, false, false, false, grant, 0});
    club.model.access.badges.push_back({CLUB, holder, id, 0});
    return id;
  }
  Club club;
};

const char* verdict_name(Verdict v) { return v == Verdict::done ? "done" : v == Verdict::refused ? "refused" : "silent"; }
}  // namespace

TEST_F(ServiceRights, EachStandingGetsItsAnswerForEachAction) {
  // Refused and silent are kept apart on purpose: a banned person or an outsider gets an error for
  // a "send", but no answer at all for a pin, a reaction or the history.
  constexpr Verdict Y = Verdict::done, N = Verdict::refused, S = Verdict::silent;
  // The table takes its ids from the shared club before any case runs. They also fit the copies
  // used later, as copying keeps every id.
  const Club& c = Club::prepared();
  // The six verdicts stand in the order of `people` below. In an "overwrite" the sign of "subject"
  // tells what it names: `VETERANS` is a role, while `-c.target` is the member with that id.
  struct Case {
    const char* action;
    json request;
    Verdict owner, moderator, member, quiet, banned, outsider;
  } cases[] = {
      {"send", {{"t", "send"}, {"room", GENERAL}, {"body", "Привет"}}, Y, Y, Y, N, N, N},
      {"edit another's message", {{"t", "edit"}, {"room", GENERAL}, {"id", c.authors_post}, {"body", "x"}},
       N, N, N, N, N, N},
      {"delete another's message", {{"t", "delete"}, {"room", GENERAL}, {"id", c.authors_post}}, Y, Y, N, N, N, N},
      {"pin", {{"t", "pin"}, {"room", GENERAL}, {"id", c.authors_post}}, Y, N, N, N, S, S},
      {"react", {{"t", "react"}, {"room", GENERAL}, {"id", c.authors_post}, {"emoji", "👍"}}, Y, Y, Y, N, S, S},
      {"read the history", {{"t", "history"}, {"room", GENERAL}, {"before", 0}}, Y, Y, Y, Y, S, S},
      {"kick a member", {{"t", "kick"}, {"space", CLUB}, {"user", c.target}}, Y, Y, N, N, N, N},
      {"ban a member", {{"t", "ban"}, {"space", CLUB}, {"user", c.target}}, Y, Y, N, N, N, N},
      {"time a member out", {{"t", "timeout"}, {"space", CLUB}, {"user", c.target}, {"seconds", 600}},
       Y, Y, N, N, N, N},
      {"kick the owner", {{"t", "kick"}, {"space", CLUB}, {"user", c.owner}}, N, N, N, N, N, N},
      {"override a role in a room",
       {{"t", "overwrite"}, {"space", CLUB}, {"room", GENERAL}, {"subject", VETERANS}, {"grant", 0}, {"deny", 2}},
       Y, N, N, N, N, N},
      {"override a member in a room",
       {{"t", "overwrite"}, {"space", CLUB}, {"room", GENERAL}, {"subject", -c.target}, {"grant", 0}, {"deny", 2}},
       Y, N, N, N, N, N},
      {"save a role",
       {{"t", "role_save"}, {"space", CLUB}, {"role_id", 0}, {"name", "Новая"}, {"priority", 5}, {"grant", 0},
        {"deny", 0}},
       Y, N, N, N, N, N},
      {"change a room", {{"t", "rename"}, {"space", CLUB}, {"room", NEWS}, {"name", "важное"}}, Y, N, N, N, N, N},
      {"delete a room", {{"t", "drop_room"}, {"space", CLUB}, {"room", NEWS}}, Y, N, N, N, N, N},
      {"change the server", {{"t", "space"}, {"space", CLUB}, {"name", "Клуб"}}, Y, N, N, N, N, N},
      {"hand the server over", {{"t", "transfer"}, {"space", CLUB}, {"user", c.target}, {"login", "target"}},
       Y, N, N, N, N, N},
      {"lift a ban", {{"t", "unban"}, {"space", CLUB}, {"user", c.banned}}, Y, Y, N, N, N, N},
      {"mute a member's voice",
       {{"t", "voice_limit"}, {"space", CLUB}, {"user", c.target}, {"mute", true}, {"deaf", false}}, Y, Y, N, N, N, N},
      {"disconnect a member", {{"t", "disconnect"}, {"space", CLUB}, {"user", c.target}}, Y, Y, N, N, N, N},
      {"give a member a role",
       {{"t", "assign"}, {"space", CLUB}, {"user", c.target}, {"role_id", CHESS}, {"seconds", 0}, {"remove", false}},
       Y, N, N, N, N, N},
      {"see a member's effective rights", {{"t", "effective"}, {"space", CLUB}, {"user", c.target}}, Y, N, N, N, N, N},
      {"leave the server", {{"t", "leave"}, {"space", CLUB}}, N, Y, Y, Y, N, N},
      {"delete the server", {{"t", "drop_space"}, {"space", CLUB}}, Y, N, N, N, N, N},
  };
  for (const Case& k : cases) {
    const std::pair<const char*, std::pair<std::int64_t, Verdict>> people[] = {
        {"owner", {c.owner, k.owner}},         {"moderator", {c.moderator, k.moderator}},
        {"member", {c.member, k.member}},      {"timed-out member", {c.quiet, k.quiet}},
        {"banned person", {c.banned, k.banned}}, {"outsider", {c.outsider, k.outsider}},
    };
    for (const auto& [who, expected] : people) {
      // A new copy for each person, not just for each action. After the owner's kick the target is
      // gone, and the moderator's kick would otherwise be judged on a club without that member.
      club = Club::prepared();
      const Answer answer = as(expected.first, k.request);
      // One side is made a `std::string` so that the texts are compared; two `const char*` would
      // be compared as addresses.
      EXPECT_EQ(verdict_name(answer.verdict()), std::string(verdict_name(expected.second)))
          << k.action << " as the " << who << " (" << answer.refusal() << ")";
    }
  }
}

// The owner deletes a post she did not write. Viewers learn of it through a single delivery whose
// "post" is null, and the model no longer finds the message under its id.
TEST_F(ServiceRights, AMessageModeratorsDeletionReachesEveryViewer) {
  const Answer deleted = as(club.owner, {{"t", "delete"}, {"room", GENERAL}, {"id", club.authors_post}});
  ASSERT_EQ(deleted.deliveries.size(), 1u);
  EXPECT_TRUE(deleted.deliveries[0].second["post"].is_null());
  EXPECT_EQ(club.model.message(club.authors_post), nullptr);
}

// The curator holds priority 10, Vera 20 as a veteran, and the chess role has 8. The curator is
// given the rights for these actions, so that rank is left as the ground for refusing them.
TEST_F(ServiceRights, NobodyActsOnAMemberOrRoleAtOrAboveTheirOwnRank) {
  // A curator (priority 10) with every member right and the right to manage roles.
  const std::int64_t curator = club.member;
  role("Кураторы", 10, PERM_KICK | PERM_BAN | PERM_MODERATE_VOICE | PERM_MANAGE_ROLES | PERM_MANAGE_SERVER, curator);
  const std::int64_t vera = club.model.user_by_login("vera")->id;  // a veteran: priority 20
  // Gives Vera a profile in the club, so the reset case has something to remove.
  club.model.profiles.push_back({CLUB, vera, "Верочка"});
  // The cases meet the rank rule from two sides. Taking the chess role (8) from Vera fails because
  // she stands at 20, although the role itself is below 10; overriding or editing `VETERANS` fails
  // because of the role's own 20.
  struct Case {
    const char* action;
    json request;
  } above[] = {
      {"kick", {{"t", "kick"}, {"space", CLUB}, {"user", vera}}},
      {"ban", {{"t", "ban"}, {"space", CLUB}, {"user", vera}}},
      {"time out", {{"t", "timeout"}, {"space", CLUB}, {"user", vera}, {"seconds", 60}}},
      {"limit the voice", {{"t", "voice_limit"}, {"space", CLUB}, {"user", vera}, {"mute", true}, {"deaf", false}}},
      {"disconnect", {{"t", "disconnect"}, {"space", CLUB}, {"user", vera}}},
      {"reset the profile", {{"t", "guild_profile"}, {"space", CLUB}, {"user", vera}, {"remove", true}}},
      {"take a role", {{"t", "assign"}, {"space", CLUB}, {"user", vera}, {"role_id", CHESS}, {"seconds", 0},
                        {"remove", true}}},
      {"override a higher role",
       {{"t", "overwrite"}, {"space", CLUB}, {"room", GENERAL}, {"subject", VETERANS}, {"grant", 0}, {"deny", 1}}},
      {"edit a higher role",
       {{"t", "role_save"}, {"space", CLUB}, {"role_id", VETERANS}, {"name", "x"}, {"priority", 1}, {"grant", 0},
        {"deny", 0}}},
  };
  // All cases share one copy of the club, which works because a refused request should leave
  // nothing behind for the next.
  for (const Case& k : above) EXPECT_EQ(as(curator, k.request).verdict(), Verdict::refused) << k.action;
  // The counterpart to the refusals: 8 is below 10, so the same kind of override goes through. It
  // shows that the curator does have the right and that rank stopped the earlier one.
  EXPECT_EQ(as(curator, {{"t", "overwrite"}, {"space", CLUB}, {"room", GENERAL}, {"subject", CHESS}, {"grant", 0},
                         {"deny", 8}})
                .verdict(),
            Verdict::done)
      << "a role below the curator's rank";
  // The target holds no role and so ranks below the curator.
  EXPECT_EQ(as(curator, {{"t", "timeout"}, {"space", CLUB}, {"user", club.target}, {"seconds", 60}}).verdict(),
            Verdict::done);
  EXPECT_EQ(as(curator, {{"t", "guild_profile"}, {"space", CLUB}, {"user", club.target}, {"remove", true}}).verdict(),
            Verdict::done);
}

TEST_F(ServiceRights, AKickedMemberComesBackWithoutHerRolesAndABanShutsEveryWayIn) {
  const std::int64_t vera = club.model.user_by_login("vera")->id;
  ASSERT_EQ(as(club.owner, {{"t", "kick"}, {"space", CLUB}, {"user", vera}}).verdict(), Verdict::done);
  // The space's own code still admits Vera, because a kick, unlike a ban, does not keep her from
  // returning.
  const std::string code = space_invite_code(club.model, CLUB);
  ASSERT_EQ(as(vera, {{"t", "join"}, {"code", code}}).verdict(), Verdict::done);
  ASSERT_TRUE(club.model.is_member(vera, CLUB));
  // A badge that outlived the kick would make her a veteran again as soon as she rejoined, so the
  // whole list is searched for one.
  for (const auto& b : club.model.access.badges) EXPECT_FALSE(b.space == CLUB && b.uid == vera) << b.role;

  ASSERT_EQ(as(club.owner, {{"t", "ban"}, {"space", CLUB}, {"user", club.target}}).verdict(), Verdict::done);
  // This invitation is created after the ban, so the ban has to hold against newer ways in as well
  // as older ones.
  const Answer invite =
      as(club.owner, {{"t", "invite_add"}, {"space", CLUB}, {"quota", 5}, {"seconds", 3600}, {"role_id", 0}});
  std::string invitation;
  for (const json& r : invite.replies)
    if (r.value("t", "") == "invite_created") invitation = r.value("code", "");
  // Stops here if no code came back, since an empty code would be refused below for the wrong
  // reason.
  ASSERT_FALSE(invitation.empty());
  // `code` has just worked for Vera, so its refusal here comes from the ban and not from a code
  // that is no longer valid.
  for (const std::string& way : {code, invitation}) {
    EXPECT_EQ(as(club.target, {{"t", "join"}, {"code", way}}).verdict(), Verdict::refused) << way;
    EXPECT_FALSE(club.model.is_member(club.target, CLUB));
  }
}

TEST_F(ServiceRights, ATimeOutShowsUnderItsKeySilencesTheMemberAndSecondsZeroLiftsIt) {
  // Keeper and doorman both get priority 30 and so outrank the target. What separates them is the
  // right they hold, `PERM_MODERATE_VOICE` against `PERM_KICK`.
  const std::int64_t keeper = club.member;
  role("Голос", 30, PERM_MODERATE_VOICE, keeper);
  const std::int64_t doorman = club.model.user_by_login("demo")->id;
  role("Вышибалы", 30, PERM_KICK, doorman);
  const json timeout{{"t", "timeout"}, {"space", CLUB}, {"user", club.target}, {"seconds", 600}};
  // Comparing the text makes sure that the missing right is the reason; a bare verdict would also
  // accept a refusal on other grounds.
  EXPECT_EQ(as(doorman, timeout).refusal(), "Недостаточно прав") << "the kick right does not time out";
  ASSERT_EQ(as(keeper, timeout).verdict(), Verdict::done);

  const std::int64_t until = state_member(club.owner, club.target).value("timeout", std::int64_t{0});
  // The end is set 600 seconds after the request. Asking for 590 leaves ten seconds for the time
  // between the request and this check.
  EXPECT_GE(until, unix_now() + 590);
  EXPECT_FALSE(state_member(club.owner, club.target).contains("until"));
  // The mask keeps just the two bits, so 0 means that both sending and reacting are gone, whatever
  // other rights remain.
  EXPECT_EQ(state_room(club.target, GENERAL)["perms"].get<std::int64_t>() & (PERM_SEND | PERM_REACT), 0);
  EXPECT_EQ(as(club.target, {{"t", "react"}, {"room", GENERAL}, {"id", club.authors_post}, {"emoji", "👍"}}).verdict(),
            Verdict::refused);
  EXPECT_EQ(as(club.target, {{"t", "send"}, {"room", GENERAL}, {"body", "а"}}).refusal(),
            "Вы не можете писать до конца тайм-аута");

  // Zero seconds removes the time-out instead of setting one that ends now: the state shows 0
  // afterwards, not the current time.
  ASSERT_EQ(as(keeper, {{"t", "timeout"}, {"space", CLUB}, {"user", club.target}, {"seconds", 0}}).verdict(),
            Verdict::done);
  EXPECT_EQ(state_member(club.owner, club.target)["timeout"], 0);
  EXPECT_EQ(as(club.target, {{"t", "send"}, {"room", GENERAL}, {"body", "снова"}}).verdict(), Verdict::done);
}

TEST_F(ServiceRights, EffectiveRightsAreThoseOfEachRoomWithOverridesAndTimeOuts) {
  ASSERT_EQ(as(club.owner, {{"t", "overwrite"}, {"space", CLUB}, {"room", NEWS}, {"subject", -club.member},
                            {"grant", 0}, {"deny", PERM_VIEW}})
                .verdict(),
            Verdict::done);
  // Maps each room's id to the user's rights there. The owner asks, as others are refused this
  // request. After a refusal the map would be empty and `at` would throw, which fails the test.
  auto effective = [&](std::int64_t user) {
    std::map<std::int64_t, std::int64_t> rooms;
    for (const json& r : as(club.owner, {{"t", "effective"}, {"space", CLUB}, {"user", user}}).replies)
      for (const json& e : r.value("list", json::array())) rooms[e["id"]] = e["perms"];
    return rooms;
  };
  const auto member = effective(club.member);
  // `at` also demands that `NEWS` is listed: the owner sees the room in the answer even though the
  // member may not view it.
  EXPECT_EQ(member.at(NEWS) & PERM_VIEW, 0);
  EXPECT_EQ(member.at(GENERAL) & PERM_VIEW, PERM_VIEW);
  EXPECT_EQ(effective(club.quiet).at(GENERAL) & PERM_SEND, 0);
}

TEST_F(ServiceRights, APrivateOrDeniedRoomReachesOnlyThoseWhoMayViewIt) {
  const std::int64_t boris = club.model.user_by_login("boris")->id;
  ASSERT_EQ(as(club.owner, {{"t", "overwrite"}, {"space", CLUB}, {"room", NEWS}, {"subject", -boris}, {"grant", 0},
                            {"deny", PERM_VIEW | PERM_SEND | PERM_REACT}})
                .verdict(),
            Verdict::done);
  const Answer post = as(club.owner, {{"t", "send"}, {"room", NEWS}, {"body", "Только для своих"}});
  ASSERT_EQ(post.deliveries.size(), 1u);
  const auto& audience = post.deliveries[0].first;
  // Boris is left out of the audience, while the sender is in it exactly once.
  EXPECT_EQ(std::count(audience.begin(), audience.end(), boris), 0);
  EXPECT_EQ(std::count(audience.begin(), audience.end(), club.owner), 1);
  const std::int64_t id = post.deliveries[0].second["id"];

  // The room has to be silent towards Boris, since an error would already tell him that it exists.
  // The requests use the real id of the post, so a wrong id cannot be the cause of the silence.
  for (const json& request : {json{{"t", "history"}, {"room", NEWS}, {"before", 0}},
                              json{{"t", "pins"}, {"room", NEWS}},
                              json{{"t", "react"}, {"room", NEWS}, {"id", id}, {"emoji", "👍"}},
                              json{{"t", "typing"}, {"room", NEWS}}, json{{"t", "thread"}, {"room", NEWS}, {"id", id}},
                              json{{"t", "locate"}, {"room", NEWS}, {"id", id}},
                              json{{"t", "pin"}, {"room", NEWS}, {"id", id}}, json{{"t", "read"}, {"room", NEWS}}})
    EXPECT_EQ(as(boris, request).verdict(), Verdict::silent) << request.dump();
  // Boris searches from a room he can see, with "all" set and a word that the hidden post
  // contains. A search that ignored the right to view would find it.
  const Answer found = as(boris, {{"t", "find_posts"}, {"room", GENERAL}, {"all", true}, {"query", "своих"}});
  ASSERT_EQ(found.replies.size(), 1u);
  EXPECT_TRUE(found.replies[0]["list"].empty());
  EXPECT_TRUE(state_room(boris, NEWS).is_null()) << "the room is not even listed";
  ASSERT_NE(club.model.message(id), nullptr);
  // The reaction Boris tried above must have left no trace, not merely gone unanswered.
  EXPECT_TRUE(club.model.message(id)->reactions.empty());

  // A room kept for the administration: hidden from members, open to moderators.
  ASSERT_EQ(as(club.owner, {{"t", "rename"}, {"space", CLUB}, {"room", GENERAL}, {"private", true}}).verdict(),
            Verdict::done);
  EXPECT_TRUE(state_room(club.member, GENERAL).is_null());
  EXPECT_FALSE(state_room(club.moderator, GENERAL).is_null());
}

TEST_F(ServiceRights, WhoeverModeratesVoiceInAStageGivesTheFloor) {
  ServiceCalls calls;
  const std::int64_t vera = club.model.user_by_login("vera")->id;  // the stage's named moderator
  // Tells the calls who sits in which room, as no one has really joined here.
  std::map<std::int64_t, std::int64_t> in_room{{club.owner, STAGE}, {club.member, STAGE}, {vera, STAGE},
                                               {club.target, STAGE}};
  // Looks before indexing, because `[]` would insert a missing user; whoever is in no room gets 0.
  auto where = [&](std::int64_t user) { return in_room.count(user) ? in_room[user] : 0; };
  auto stage = [&](std::int64_t who, const char* action, std::int64_t user) {
    return calls.handle(club.model, who, {{"t", "stage"}, {"action", action}, {"room", STAGE}, {"user", user}},
                        unix_now(), where);
  };
  // A plain member starts on the stage as a listener, and the yes-or-no answer must agree with the
  // bit in the voice rights.
  EXPECT_FALSE(calls.may_speak(club.model, club.member, STAGE));
  EXPECT_EQ(calls.voice_perms(club.model, club.member, STAGE) & PERM_SPEAK, 0);
  EXPECT_TRUE(stage(club.target, "allow", club.member).out.empty()) << "a listener gives no floor";
  EXPECT_FALSE(calls.may_speak(club.model, club.member, STAGE));

  const ServiceCallResult given = stage(club.owner, "allow", club.member);
  // Giving the floor yields one message, and it carries the new rights with the speak bit set.
  ASSERT_EQ(given.out.size(), 1u);
  EXPECT_NE(given.out[0].message["perms"].get<std::int64_t>() & PERM_SPEAK, 0);
  EXPECT_TRUE(calls.may_speak(club.model, club.member, STAGE));
  EXPECT_TRUE(calls.may_speak(club.model, club.owner, STAGE)) << "the owner speaks without the floor";
  EXPECT_TRUE(calls.may_speak(club.model, vera, STAGE));
  // Vera takes back a floor that the owner gave, so it need not be withdrawn by the person who
  // granted it.
  EXPECT_FALSE(stage(vera, "decline", club.member).out.empty());
  EXPECT_FALSE(calls.may_speak(club.model, club.member, STAGE));
}

TEST_F(ServiceRights, OnlyWhatTheSenderMaySendInTheirCallIsRelayed) {
  ServiceCalls calls;
  const std::int64_t boris = club.model.user_by_login("boris")->id;
  ASSERT_EQ(as(club.owner, {{"t", "overwrite"}, {"space", CLUB}, {"room", VOICE}, {"subject", -boris}, {"grant", 0},
                            {"deny", PERM_VIDEO}})
                .verdict(),
            Verdict::done);
  ASSERT_EQ(as(club.owner, {{"t", "voice_limit"}, {"space", CLUB}, {"user", club.target}, {"mute", true},
                            {"deaf", false}})
                .verdict(),
            Verdict::done);
  // By the labels, kind 1 is voice, 2 the screen, 3 stream audio and 4 the camera. Boris is denied
  // `PERM_VIDEO` alone, yet kinds 3 and 4 are both stopped, so stream audio follows the video
  // right and not the right to speak.
  struct Case {
    const char* who;
    std::int64_t user, room;
    std::uint8_t kind;
    bool relayed;
  } cases[] = {
      {"a member's voice", club.member, VOICE, 1, true},
      {"a member's camera", club.member, VOICE, 4, true},
      {"a member's screen", club.member, VOICE, 2, true},
      {"a camera denied in the room", boris, VOICE, 4, false},
      {"stream audio denied with the video", boris, VOICE, 3, false},
      {"voice of a member muted by a moderator", club.target, VOICE, 1, false},
      {"voice of a timed-out member", club.quiet, VOICE, 1, false},
      {"a stage listener's voice", club.member, STAGE, 1, false},
      {"a stage listener's stream audio", club.member, STAGE, 3, false},
      {"a stage listener's camera", club.member, STAGE, 4, false},
      {"the owner's voice on the stage", club.owner, STAGE, 1, true},
      {"an unknown kind", club.member, VOICE, 9, false},
  };
  // User and room are passed in directly, so no one has to join a call first.
  for (const Case& k : cases) EXPECT_EQ(calls.may_send(club.model, k.user, k.room, k.kind), k.relayed) << k.who;
}

TEST_F(ServiceRights, AVoiceLimitShowsInTheStateAndTakesTheSpeakRight) {
  ASSERT_EQ(as(club.owner, {{"t", "voice_limit"}, {"space", CLUB}, {"user", club.target}, {"mute", true},
                            {"deaf", true}})
                .verdict(),
            Verdict::done);
  const json member = state_member(club.owner, club.target);
  EXPECT_EQ(member["server_mute"], 1);
  EXPECT_EQ(member["server_deaf"], 1);
  // The limit shows in two places: as switches on the member's entry, and in the member's own room
  // entry as a lost speak bit and "server_deaf".
  const json room = state_room(club.target, VOICE);
  EXPECT_EQ(room["perms"].get<std::int64_t>() & PERM_SPEAK, 0);
  EXPECT_EQ(room["server_deaf"], 1);
  ASSERT_EQ(as(club.owner, {{"t", "voice_limit"}, {"space", CLUB}, {"user", club.target}, {"mute", false},
                            {"deaf", false}})
                .verdict(),
            Verdict::done);
  EXPECT_EQ(state_member(club.owner, club.target)["server_mute"], 0);
  // The speak bit returns with the lift, so the limit was laid over the member's rights and did
  // not use them up.
  EXPECT_NE(state_room(club.target, VOICE)["perms"].get<std::int64_t>() & PERM_SPEAK, 0);
}

namespace {
// The same rules met by real clients of a running service.
class ServiceRightsSession : public SessionTest {
 protected:
  // Each client gets its own path under `home_`, so two people in one test do not share it. The
  // order matters: credentials go out after the "login" event, and the client is returned once
  // "ready" has come, so callers can send requests at once.
  std::unique_ptr<Client> person(const std::string& login, const std::string& password) {
    auto client = std::make_unique<Client>(home_.path() / login, config());
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    return client;
  }
  // Passes over other events until a "voice" one satisfies `match`, for at most five seconds.
  // `match` is not called for events of another type.
  static json voice_answer(Client& client, const std::function<bool(const json&)>& match) {
    return client.events().next([&](const json& e) { return EventLog::type_of(e) == "voice" && match(e); }, 5000ms);
  }
};
}  // namespace

TEST_F(ServiceRightsSession, AModeratorsVoiceLimitAndDisconnectReachTheMembersCall) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  const std::int64_t b = service_->user_id("boris");
  boris->send(join_voice_request(VOICE, false, false, false));
  // Boris must be in the call before alice acts. They use separate connections, so without this
  // wait the limit could arrive before he has joined.
  ASSERT_FALSE(voice_answer(*boris, [](const json& e) { return e.value("room", 0) == VOICE; }).is_null());

  alice->send(json{{"t", "voice_limit"}, {"space", CLUB}, {"user", b}, {"mute", true}, {"deaf", true}});
  // The event carries "server_deaf" as a boolean, while the state writes it as 1 or 0.
  const json limited = voice_answer(*boris, [](const json& e) { return e.value("server_deaf", false); });
  ASSERT_FALSE(limited.is_null());
  EXPECT_EQ(limited["room"], VOICE);
  EXPECT_EQ(limited["perms"].get<std::int64_t>() & PERM_SPEAK, 0);

  alice->send(json{{"t", "disconnect"}, {"space", CLUB}, {"user", b}});
  // Room 0 means that he is in no room. The default of -1 keeps an event without the field from
  // passing as a departure.
  ASSERT_FALSE(voice_answer(*boris, [](const json& e) { return e.value("room", -1) == 0; }).is_null());
  // Alice's client waits for an "online" event that lists Boris with "voice" 0. An event that
  // still shows him in the room yields false, and the wait goes on.
  const json presence = alice->events().next([&](const json& e) {
    if (EventLog::type_of(e) != "online") return false;
    for (const json& p : e.value("people", json::array()))
      if (p.value("id", 0) == b) return p.value("voice", -1) == 0;
    return false;
  });
  EXPECT_FALSE(presence.is_null()) << "everyone sees boris leave the room";
}

TEST_F(ServiceRightsSession, ARoomThatDeniesConnectingKeepsTheMemberOut) {
  auto alice = person("alice", "alice-pass-1");
  auto boris = person("boris", "boris-pass-2");
  const std::int64_t b = service_->user_id("boris");
  alice->send(json{{"t", "overwrite"}, {"space", CLUB}, {"room", VOICE}, {"subject", -b}, {"grant", 0},
                   {"deny", PERM_CONNECT | PERM_SPEAK}});
  // The two clients' requests may reach the service in either order. Waiting until the override is
  // in the model makes sure the join is judged with it; otherwise Boris could slip in first. Any
  // override ends the wait, so the demo community must start with none.
  ASSERT_TRUE(service_->wait_until(
      [&] {
        bool set = false;
        service_->with_model([&](ServiceModel& m) { set = !m.moderation.overrides.empty(); });
        return set;
      },
      3000ms));
  boris->send(join_voice_request(VOICE, false, false, false));
  const json refused = boris->events().next([](const json& e) { return EventLog::type_of(e) == "error"; });
  ASSERT_FALSE(refused.is_null());
  // The exact text ties the error to the denied room and not to some other failure.
  EXPECT_EQ(refused["message"], "Нет доступа к каналу");
}
