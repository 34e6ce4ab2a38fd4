/*
 * Checks the client's own view of rights, read from JSON records the way the service sends them. A
 * state is filled with one space, one room and the people present, the model is rebuilt from it,
 * and the permission questions are asked of the finished state. A room's mask is looked at before
 * the space's, the space's before the role, and the defaults come last; the stage rule then
 * narrows the result. The remaining tests cover the permission table and the lookup of a member's
 * roles and record.
 */
#include <gtest/gtest.h>

#include "state/permissions.h"
#include "state/app_state.h"
#include "state/model_refresh.h"

using nlohmann::json;

namespace {
struct Case {
  // The records hold only the keys a case is about; an absent key is itself a case, since it makes
  // the lookup fall back to the next source.
  const char* what;
  const char* space;  // the current space's record
  const char* room;   // room 9's record
  std::int64_t call_room;
  bool presenter;
  bool room_test;  // ask has_room_permission(9, mask) instead of has_space_permission(mask)
  Permissions mask;
  bool granted;
};

// Builds a fresh state in dependency order: the records first, then the model from them, then
// presence applied to that model.
AppState state_for(const Case& c) {
  AppState app;
  app.own_uid = 1;
  app.current_space = 5;
  json space = json::parse(c.space);
  // The ids are put in after parsing, so they match current_space and the room asked about in
  // every case.
  space["id"] = 5;
  json room = json::parse(c.room);
  room["id"] = 9;
  app.server_state = {{"spaces", json::array({space})}, {"rooms", json::array({room})}};
  app.model.rebuild(app.server_state);
  app.call_room = c.call_room;
  // Person 1 is the user, with the case's flag. Person 2 always presents, so a rule that accepted
  // any presenter instead of the user's own flag would wrongly let a listener speak.
  app.presence = {{"people", json::array({{{"id", 1}, {"presenter", c.presenter}}, {{"id", 2}, {"presenter", true}}})}};
  app.model.apply_presence(app.presence);
  return app;
}
}  // namespace

// The two large stage masks differ in a single bit, 16777215 - 16711679 = 65536, and that bit
// alone turns a refused speak into a granted one. The stage rule can only take away: a presenter
// whose room mask is 0 still may not speak. It applies when the room's stage flag is the number 1
// and the room is the one of the current call.
TEST(Permissions, SpaceAndRoomRightsFollowTheServiceMasksWithTheStageRule) {
  // Malformed masks are tested with a right that tells fallback from acceptance. Read as 3, the
  // mask 3.0 would hold only view and send, so polls being granted means the defaults were used.
  // 18446744073709551615 has all 64 bits set, so accepting it would grant kick; the refusal again
  // shows the defaults.
  const Case cases[] = {
      // Space rights: the mask, else all for moderators and owners, else the defaults.
      {"no perms, no role: defaults grant sending", "{}", "{}", 0, false, false, PERM_SEND, true},
      {"no perms, no role: defaults refuse kicking", "{}", "{}", 0, false, false, PERM_KICK, false},
      {"defaults include the soundboard", "{}", "{}", 0, false, false, PERM_SOUNDBOARD, true},
      {"moderator without perms holds everything", R"({"role":1})", "{}", 0, false, false, PERM_MANAGE_SERVER, true},
      {"owner without perms holds everything", R"({"role":2})", "{}", 0, false, false, PERMS_ALL, true},
      {"the service's mask wins over the owner role", R"({"role":2,"perms":1})", "{}", 0, false, false, PERM_SEND,
       false},
      {"the service's mask grants its bits", R"({"role":2,"perms":1})", "{}", 0, false, false, PERM_VIEW, true},
      {"a fractional mask counts as missing", R"({"perms":3.0})", "{}", 0, false, false, PERM_POLLS, true},
      {"a mask above the signed range counts as missing", R"({"perms":18446744073709551615})", "{}", 0, false, false,
       PERM_KICK, false},
      {"a textual role counts as none", R"({"role":"2"})", "{}", 0, false, false, PERM_KICK, false},
      {"mask 0 is always held", R"({"perms":0})", "{}", 0, false, false, 0, true},
      // Room rights: the room's mask, else the whole mask when the space grants it.
      {"room without perms follows the space", "{}", "{}", 0, false, true, PERM_SEND, true},
      {"room without perms: one of two bits granted is refused", R"({"perms":2})", "{}", 0, false, true,
       PERM_SEND | PERM_ATTACH, false},
      {"room mask overrides the space", R"({"perms":0})", R"({"perms":2})", 0, false, true, PERM_SEND, true},
      {"room mask refuses what it lacks", "{}", R"({"perms":1})", 0, false, true, PERM_SEND, false},
      {"room mask 0 with mask 0", "{}", R"({"perms":0})", 0, false, true, 0, true},
      // Stage rule: on the stage of the current call only presenters and voice moderators.
      {"stage listener cannot speak", "{}", R"({"stage":1,"perms":16711679})", 9, false, true, PERM_SPEAK, false},
      {"stage listener cannot show video", "{}", R"({"stage":1,"perms":16711679})", 9, false, true, PERM_VIDEO, false},
      {"stage listener cannot play sounds", "{}", R"({"stage":1,"perms":16711679})", 9, false, true, PERM_SOUNDBOARD,
       false},
      {"stage listener may still write", "{}", R"({"stage":1,"perms":16711679})", 9, false, true, PERM_SEND, true},
      {"connect and speak together are refused on the stage", "{}", R"({"stage":1,"perms":16711679})", 9, false, true,
       PERM_CONNECT | PERM_SPEAK, false},
      {"presenter speaks", "{}", R"({"stage":1,"perms":16711679})", 9, true, true, PERM_SPEAK, true},
      {"voice moderator speaks without the floor", "{}", R"({"stage":1,"perms":16777215})", 9, false, true, PERM_SPEAK,
       true},
      {"the stage rule holds only in its call", "{}", R"({"stage":1,"perms":16711679})", 0, false, true, PERM_SPEAK,
       true},
      {"the stage rule holds only in its call, not another", "{}", R"({"stage":1,"perms":16711679})", 4, false, true,
       PERM_SPEAK, true},
      {"a textual stage flag is no stage", "{}", R"({"stage":"1","perms":16711679})", 9, false, true, PERM_SPEAK, true},
      {"stage 2 is no stage", "{}", R"({"stage":2,"perms":16711679})", 9, false, true, PERM_SPEAK, true},
      {"presenter still needs the right itself", "{}", R"({"stage":1,"perms":0})", 9, true, true, PERM_SPEAK, false},
  };
  for (const Case& c : cases) {
    AppState app = state_for(c);
    // A mask of several bits is held only if all of them are: space mask 2 contains send but not
    // attach, so asking for both is refused.
    bool granted = c.room_test ? has_room_permission(app, 9, c.mask) : has_space_permission(app, c.mask);
    EXPECT_EQ(granted, c.granted) << c.what;
  }
}

// Room 77 is in no record, so the room question falls through to the space and from there to the
// defaults.
TEST(Permissions, NoCurrentSpaceGivesTheDefaults) {
  AppState app;
  EXPECT_TRUE(has_space_permission(app, PERMS_DEFAULT));
  EXPECT_FALSE(has_space_permission(app, PERM_INVITES));
  EXPECT_TRUE(has_room_permission(app, 77, PERM_CONNECT));
  EXPECT_FALSE(has_room_permission(app, 77, PERM_MANAGE_CHANNELS));
}

TEST(Permissions, TableListsTwentyFourSingleBitsAndTheChannelSubset) {
  Permissions all = 0, channel = 0;
  for (const auto& row : PERMISSION_TABLE) {
    // x & (x - 1) removes the lowest set bit, so a mask of two bits leaves a remainder: 2 & 1 is
    // 0, but 3 & 2 is 2.
    EXPECT_EQ(row.bit & (row.bit - 1), 0u) << row.label;
    // Has to run before the bit is added to `all`, or every row would collide with itself.
    EXPECT_EQ(all & row.bit, 0u) << row.label;
    all |= row.bit;
    if (row.channel) channel |= row.bit;
  }
  EXPECT_EQ(all, PERMS_ALL);
  EXPECT_EQ(channel, CHANNEL_PERMISSION_MASK);
  EXPECT_EQ(permission_tab(PERM_MODERATE_VOICE), 1);
  EXPECT_EQ(permission_tab(PERM_MANAGE_SERVER), 3);
  // Two bits together match no row of the table, and the expected answer is then 0.
  EXPECT_EQ(permission_tab(PERM_SEND | PERM_VIEW), 0);
}

// The data is laid out to catch lookups by uid alone. Member 7 also has a badge and a record in
// space 6, and that record comes first: ignoring the space would add role b and return timeout 1
// instead of 2. The badges name role 3 before role 1, so the result a, c shows that the roles list
// sets the order.
TEST(Permissions, MemberRolesAndMembershipOfTheCurrentSpace) {
  AppState app;
  app.current_space = 5;
  app.server_state = json::parse(R"({
    "roles":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}],
    "badges":[{"gid":5,"uid":7,"role_id":3},{"gid":5,"uid":7,"role_id":1},{"gid":6,"uid":7,"role_id":2}],
    "members":[{"gid":6,"uid":7,"timeout":1},{"gid":5,"uid":7,"timeout":2}]})");
  app.model.rebuild(app.server_state);
  json roles = member_roles(app, 7);
  // Stops the test on a wrong count, since the next checks index two entries.
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(roles[0]["name"], "a");  // in the order of "roles"
  EXPECT_EQ(roles[1]["name"], "c");
  EXPECT_TRUE(member_roles(app, 8).empty());
  EXPECT_EQ(find_member(app, 7)["timeout"], 2);
  // An unknown member gives a null value here, while the role lookup gives an empty list.
  EXPECT_TRUE(find_member(app, 8).is_null());
}
