/*
 * Checks what a person may do in a space and in a room, and how high they rank, by building plain
 * view structs and comparing the resolved mask or rank exactly. Each view starts from an ordinary
 * member and has one standing, role or time changed, so a failing row points at the one rule it
 * exercises. Space rights come first; room rights add overrides and room flags on top; rank and
 * reach use role positions instead of masks. Time is part of the view, so no test depends on the
 * real clock.
 */
#include <gtest/gtest.h>

#include "admin/member_rights.h"

namespace {
// A fixed present: badge ends and timeouts are written relative to it, as NOW - 1, NOW + 60 or NOW
// + 600.
constexpr std::int64_t NOW = 1'781'552'400;
// Overrides name a member by the negated uid, so this one is addressed as -42, while positive
// targets are role ids.
constexpr std::int64_t UID = 42;

// HeldRole is filled by position: id, rank position, open to everybody, end time (0 for no end),
// granted rights, denied rights. Swapping the last two would still compile and turn grants into
// denials.
MemberRightsView member(std::vector<HeldRole> roles = {}) {
  MemberRightsView view;
  view.uid = UID;
  view.member = true;
  view.now = NOW;
  view.roles = std::move(roles);
  return view;
}
}  // namespace

// Denials are collected over all roles before they win: with role 1 granting pin and role 2
// denying pin and send, the result is the defaults without send, whatever the order or position of
// the roles.
TEST(MemberRights, SpaceRightsStartFromTheDefaultsAndRolesGrantOrDeny) {
  MemberRightsView owner = member();
  owner.owner = true;
  MemberRightsView moderator = member();
  moderator.moderator = true;
  MemberRightsView banned = member();
  banned.banned = true;
  MemberRightsView outsider;
  outsider.now = NOW;
  struct Case {
    const char* what;
    MemberRightsView view;
    Permissions rights;
  } cases[] = {
      {"an ordinary member", member(), PERMS_DEFAULT},
      {"the owner, whatever roles deny", [&] {
         MemberRightsView v = owner;
         // Denies every right, so getting PERMS_ALL back proves that ownership is not subject to
         // roles.
         v.roles = {{1, 10, false, 0, 0, PERMS_ALL}};
         return v;
       }(), PERMS_ALL},
      {"a moderator", moderator, PERMS_DEFAULT | MODERATOR_RIGHTS},
      {"someone outside the space", outsider, 0},
      {"a banned person", banned, 0},
      {"a role grants the pin right", member({{1, 10, false, 0, PERM_PIN, 0}}), PERMS_DEFAULT | PERM_PIN},
      {"a denial of any role wins over another's grant",
       member({{1, 10, false, 0, PERM_PIN, 0}, {2, 5, false, 0, 0, PERM_PIN | PERM_SEND}}), PERMS_DEFAULT & ~PERM_SEND},
      {"a badge that has ended grants nothing", member({{1, 10, false, NOW - 1, PERM_PIN, 0}}), PERMS_DEFAULT},
      {"a badge still running grants", member({{1, 10, false, NOW + 60, PERM_PIN, 0}}), PERMS_DEFAULT | PERM_PIN},
      {"a moderator's right taken by a role", [&] {
         MemberRightsView v = moderator;
         // Unlike the owner, a moderator can lose a right to a role's denial; only kick goes, the
         // other moderator rights stay.
         v.roles = {{1, 10, false, 0, 0, PERM_KICK}};
         return v;
       }(), (PERMS_DEFAULT | MODERATOR_RIGHTS) & ~PERM_KICK},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_space_rights(c.view), c.rights) << c.what;
}

TEST(MemberRights, ATimedOutMemberReadsButNeitherWritesReactsNorSpeaks) {
  MemberRightsView view = member();
  view.timeout_until = NOW + 600;
  // The room path is asked as well, with no overrides, since a timeout has to hold in both places.
  for (Permissions rights : {resolve_space_rights(view), resolve_room_rights(view, {})}) {
    EXPECT_TRUE(rights & PERM_VIEW);
    EXPECT_TRUE(rights & PERM_CONNECT);
    EXPECT_FALSE(rights & PERM_SEND);
    EXPECT_FALSE(rights & PERM_REACT);
    EXPECT_FALSE(rights & PERM_SPEAK);
  }
  view.timeout_until = NOW;  // over at this second
  // The end is exclusive: a timeout counts only while its end lies after now, so at equality the
  // full defaults are back.
  EXPECT_EQ(resolve_space_rights(view), PERMS_DEFAULT);
}

// Overrides apply in three tiers, and a later tier beats an earlier one: target 0, then held
// roles, then -UID. With role 7 denying send and -42 allowing it, send survives. Inside the role
// tier there is no order: role 7 allowing pin and role 9 denying it leaves pin denied.
TEST(MemberRights, RoomOverridesApplyEverybodyThenRolesThenTheMember) {
  // Both roles carry no rights of their own, so a difference from the defaults can come only from
  // the room.
  const HeldRole chess{7, 8, true, 0, 0, 0};
  const HeldRole veterans{9, 20, false, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<HeldRole> roles;
    // Positional too: private, locked, moderator of the stage, then overrides as target, allowed,
    // denied. An allowed right outside the channel subset is ignored, which is why allowing kick
    // and pin adds pin alone.
    RoomRightsView room;
    Permissions rights;
  } cases[] = {
      {"no overrides", {}, {}, PERMS_DEFAULT},
      {"everybody denied view", {}, {false, false, false, {{0, 0, PERM_VIEW}}}, PERMS_DEFAULT & ~PERM_VIEW},
      {"a role lets its holders back in", {chess}, {false, false, false, {{0, 0, PERM_VIEW}, {7, PERM_VIEW, 0}}},
       PERMS_DEFAULT},
      {"a role the member lacks changes nothing", {veterans},
       {false, false, false, {{0, 0, PERM_VIEW}, {7, PERM_VIEW, 0}}}, PERMS_DEFAULT & ~PERM_VIEW},
      {"between two roles the denial wins", {chess, veterans},
       {false, false, false, {{7, PERM_PIN, 0}, {9, 0, PERM_PIN | PERM_REACT}}}, PERMS_DEFAULT & ~PERM_REACT},
      {"the member's own override comes last", {chess},
       {false, false, false, {{7, 0, PERM_SEND}, {-UID, PERM_SEND, 0}}}, PERMS_DEFAULT},
      {"another member's override is not this one's", {}, {false, false, false, {{-(UID + 1), 0, PERM_SEND}}},
       PERMS_DEFAULT},
      {"overrides touch only room rights", {}, {false, false, false, {{0, PERM_KICK | PERM_PIN, 0}}},
       PERMS_DEFAULT | PERM_PIN},
      {"a private room hides itself from ordinary members", {}, {true, false, false, {}}, PERMS_DEFAULT & ~PERM_VIEW},
      {"a role override opens a private room", {chess}, {true, false, false, {{7, PERM_VIEW, 0}}}, PERMS_DEFAULT},
      {"a locked room mutes ordinary members", {}, {false, true, false, {}}, PERMS_DEFAULT & ~PERM_SEND},
      {"the stage's moderator moderates voice there", {}, {false, false, true, {}},
       PERMS_DEFAULT | PERM_MODERATE_VOICE},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_room_rights(member(c.roles), c.room), c.rights) << c.what;
}

TEST(MemberRights, TheOwnerAndTheAdministrationKeepTheirRoomsAndTheBannedHaveNone) {
  // Everything that can shut a person out at once: private, locked, all channel rights denied to
  // everybody, and view denied to this very member.
  const RoomRightsView hostile{true, true, false, {{0, 0, CHANNEL_PERMISSION_MASK}, {-UID, 0, PERM_VIEW}}};
  MemberRightsView owner = member();
  owner.owner = true;
  EXPECT_EQ(resolve_room_rights(owner, hostile), PERMS_ALL);
  MemberRightsView moderator = member();
  moderator.moderator = true;
  // Private and locked bind ordinary members only; a moderator passes both without needing an
  // override.
  EXPECT_TRUE(resolve_room_rights(moderator, {true, true, false, {}}) & PERM_VIEW);
  EXPECT_TRUE(resolve_room_rights(moderator, {true, true, false, {}}) & PERM_SEND);
  MemberRightsView banned = member();
  banned.banned = true;
  // The room here is open and has no overrides, so the ban alone has to bring the mask to 0.
  EXPECT_EQ(resolve_room_rights(banned, {}), 0u);
  MemberRightsView muted = member();
  muted.server_mute = true;
  // A server mute takes the voice but not the pen, unlike a timeout, which takes both.
  EXPECT_FALSE(resolve_room_rights(muted, {}) & PERM_SPEAK);
  EXPECT_TRUE(resolve_room_rights(muted, {}) & PERM_SEND);
}

TEST(MemberRights, RankComesFromTheOwnerTheModeratorStandingAndRolesNotOpenToAll) {
  // The owner and the moderator also hold a role at position 10, so the expected ranks show that
  // standing is not replaced by a lower role.
  MemberRightsView owner = member({{1, 10, false, 0, 0, 0}});
  owner.owner = true;
  MemberRightsView moderator = member({{1, 10, false, 0, 0, 0}});
  moderator.moderator = true;
  MemberRightsView outsider;
  struct Case {
    const char* what;
    MemberRightsView view;
    // A role counts for rank only if it is not open to everybody and has not ended; an end equal
    // to NOW already counts as ended. With nothing left the rank is 0.
    std::int64_t rank;
  } cases[] = {
      {"the owner", owner, OWNER_POSITION},
      {"a moderator with a lower role", moderator, MODERATOR_POSITION},
      {"the highest of the roles", member({{1, 10, false, 0, 0, 0}, {2, 20, false, 0, 0, 0}}), 20},
      {"a role open to everybody gives no rank", member({{1, 30, true, 0, 0, 0}}), 0},
      {"an ended role gives no rank", member({{1, 30, false, NOW, 0, 0}}), 0},
      {"someone outside the space", outsider, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_rank(c.view), c.rank) << c.what;
}

TEST(MemberRights, NobodyReachesAMemberOrRoleAtOrAboveTheirOwnRank) {
  EXPECT_TRUE(outranks(20, 19));
  EXPECT_FALSE(outranks(20, 20));
  EXPECT_FALSE(outranks(20, 21));
  // Arguments are the role's position, its grants and denials, then the actor's rank and rights.
  // Position 10 lies below 20 and the actor holds pin, so the role is in reach. Both conditions
  // are needed: PERMS_ALL does not help at equal rank, and a denied right must be held just like a
  // granted one.
  EXPECT_TRUE(role_within_reach(10, PERM_PIN, 0, 20, PERMS_DEFAULT | PERM_PIN));
  EXPECT_FALSE(role_within_reach(20, 0, 0, 20, PERMS_ALL)) << "a role at the actor's own rank";
  EXPECT_FALSE(role_within_reach(10, 0, PERM_MANAGE_SERVER, 20, PERMS_DEFAULT)) << "denies a right the actor lacks";
}
