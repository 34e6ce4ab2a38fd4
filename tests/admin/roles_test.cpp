/*
 * Table-driven checks of the helper functions behind the role list and the role editor. They cover
 * the priority a new or edited role may take, the label on a role's button, the data the editor
 * starts from, and how badges and flags are read out of the state. Roles are written as plain
 * JSON, so a case can leave a field out or give it the wrong type. The functions are called
 * directly and no application record is built.
 */
#include <gtest/gtest.h>

#include <string>

#include "admin/roles.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
// Ids follow the argument order and are independent of the priority: {1, 2, 4} gives role 3 the
// priority 4.
json roles_of_priorities(std::initializer_list<std::int64_t> priorities) {
  json roles = json::array();
  std::int64_t id = 1;
  for (std::int64_t p : priorities) roles.push_back({{"id", id++}, {"gid", 5}, {"priority", p}});
  return roles;
}
// Leaves no gap, so the smallest free priority is last + 1: 998 roles leave 999 free, while 999
// roles leave 1000, which is past the limit.
json roles_one_to(std::int64_t last) {
  json roles = json::array();
  for (std::int64_t p = 1; p <= last; ++p) roles.push_back({{"id", p}, {"gid", 5}, {"priority", p}});
  return roles;
}
}  // namespace

// Candidates run from 1 to the smaller of position - 1 and 999. At position 5 with 1, 2 and 4
// taken, the candidates are 1 to 4 and 3 is free; at position 1 the range is empty, so there is no
// result.
TEST(Roles, ANewRoleTakesTheSmallestFreePriorityBelowTheUsersRank) {
  struct Case {
    const char* what;
    json roles;
    std::int64_t position;
    std::optional<std::int64_t> priority;
  } cases[] = {
      {"position 5 with roles 1, 2 and 4", roles_of_priorities({1, 2, 4}), 5, 3},
      {"position 5 with roles 1 to 4 leaves nothing", roles_of_priorities({1, 2, 3, 4}), 5, std::nullopt},
      {"a moderator with roles 1 to 998 gets 999", roles_one_to(998), 1000, 999},
      {"a moderator with roles 1 to 999 gets no button", roles_one_to(999), 1000, std::nullopt},
      {"the owner is bounded by 1000 as well", roles_one_to(999), 2000, std::nullopt},
      {"the owner of an empty space starts at 1", json::array(), 2000, 1},
      {"position 2 may create priority 1", json::array(), 2, 1},
      {"position 1 creates nothing", json::array(), 1, std::nullopt},
      {"position 0 creates nothing", json::array(), 0, std::nullopt},
      {"a role without a priority does not take 1", json::array({{{"id", 1}}}), 3, 1},
  };
  // Whole optionals are compared, so a returned 0 would not pass for "no priority".
  for (const Case& c : cases) EXPECT_EQ(free_role_priority(c.roles, c.position), c.priority) << c.what;
}

// The lower bound wins when the two bounds cross: position 1 gives a limit of 0 and position 0 a
// lower one still, yet 1 is saved. Passing such crossed bounds to std::clamp would be undefined
// behaviour.
TEST(Roles, TheSavedPriorityStaysBetweenOneAndTheUsersRankLessOne) {
  struct Case {
    std::int64_t priority, position, saved;
  } cases[] = {
      {3, 5, 3}, {0, 5, 1}, {-7, 5, 1}, {5, 5, 4}, {1000, 1000, 999}, {5000, 2000, 999}, {1, 1, 1}, {4, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clamp_role_priority(c.priority, c.position), c.saved) << c.priority << " at position " << c.position;
  // The position is capped at 1000 before one is taken off: 5 gives 4, and 2000 gives 999.
  EXPECT_EQ(role_priority_limit(5), 4);
  EXPECT_EQ(role_priority_limit(2000), 999);
}

// A role that cannot be managed gets the same label whatever the assign mode and the held flag
// say, as the last row shows. For the others, assign mode picks between giving and taking away by
// the held flag.
TEST(Roles, RolesAtOrAboveTheUsersRankOrWithRightsTheyLackShowAboveYou) {
  struct Case {
    const char* what;
    json role;
    std::int64_t position;
    Permissions rights;
    bool assign_mode, held;
    std::string_view label;
  } cases[] = {
      {"a moderator and a role of priority 1000", {{"priority", 1000}}, 1000, PERMS_ALL, false, false, "Выше вас"},
      {"a role granting a right the moderator lacks",
       {{"priority", 10}, {"grant_mask", PERM_MANAGE_SERVER}},
       1000,
       PERMS_ALL & ~PERM_MANAGE_SERVER,
       false,
       false,
       "Выше вас"},
      {"a role denying a right the moderator lacks",
       {{"priority", 10}, {"deny_mask", PERM_BAN}},
       1000,
       PERMS_DEFAULT,
       true,
       false,
       "Выше вас"},
      {"a lower role within the user's rights",
       {{"priority", 10}, {"grant_mask", PERM_PIN}},
       1000,
       PERMS_ALL,
       false,
       false,
       "Изменить"},
      {"assign mode, not held", {{"priority", 10}}, 1000, PERMS_DEFAULT, true, false, "Выдать"},
      {"assign mode, held", {{"priority", 10}}, 1000, PERMS_DEFAULT, true, true, "Снять"},
      {"a role just below the rank", {{"priority", 4}}, 5, PERMS_DEFAULT, false, false, "Изменить"},
      {"a role at the rank", {{"priority", 5}}, 5, PERMS_ALL, true, true, "Выше вас"},
  };
  for (const Case& c : cases) {
    // The rank comparison is strict: at position 5 a role of priority 4 is manageable, one of
    // priority 5 is not, even with all rights. Both masks count, so denying a right also requires
    // holding it; a missing mask requires nothing.
    const bool manageable = role_manageable(c.role, c.position, c.rights);
    EXPECT_EQ(role_button_label(manageable, c.assign_mode, c.held), c.label) << c.what;
  }
}

TEST(Roles, EditorDataTurnsTheFlagsIntoBooleansAndANewRoleLeavesThemUnset) {
  const json data = role_edit_data({{"id", 7}, {"name", "Куратор"}, {"open", 1}, {"auto", true}, {"color", 11}});
  // A JSON integer never equals a JSON boolean, so this fails if the stored 1 is passed on
  // unconverted.
  EXPECT_EQ(data["open"], true);
  EXPECT_EQ(data["auto"], false) << "a boolean in the state does not count as on";
  EXPECT_EQ(data["hoist"], false);
  EXPECT_EQ(data["name"], "Куратор");
  EXPECT_EQ(data["color"], 11);
  const json fresh = new_role_data(3);
  // The whole object is compared, so a flag written as false would fail here just as a wrong
  // priority would.
  EXPECT_EQ(fresh, (json{{"priority", 3}, {"color", 3}}));
}

TEST(Roles, MemberCountsBadgeEndsAndOpenRolesReadTheBadgesAndFlags) {
  const json state = json::parse(R"({
    "roles":[{"id":1,"gid":5,"open":true},{"id":2,"gid":6,"open":1},{"id":3,"gid":5}],
    "badges":[{"gid":5,"uid":1,"role_id":3,"until":1766700000},{"gid":5,"uid":2,"role_id":3},
              {"gid":6,"uid":1,"role_id":3,"until":-4}]})");
  // The count takes no space id and does not merge people: person 1 holds role 3 in spaces 5 and 6
  // and counts twice.
  EXPECT_EQ(role_member_count(state["badges"], 3), 3u) << "badges of every space count";
  EXPECT_EQ(role_member_count(state["badges"], 1), 0u);
  // Space, person and role must all match. A badge without an end and one with a negative end both
  // read as 0.
  EXPECT_EQ(role_badge_until(state["badges"], 5, 1, 3), 1766700000);
  EXPECT_EQ(role_badge_until(state["badges"], 5, 2, 3), 0);
  EXPECT_EQ(role_badge_until(state["badges"], 6, 1, 3), 0);
  EXPECT_FALSE(space_has_open_role(state, 5)) << "\"open\": true is not the integer 1";
  EXPECT_TRUE(space_has_open_role(state, 6));
  EXPECT_EQ(space_roles(state, 5).size(), 2u);
}

// A later role replaces the current best only with a strictly higher priority, so 7 and 7 keep the
// first. The text "99" does not count as a number and loses to 1.
TEST(Roles, TheTopRoleHasTheHighestPriorityAndTheEarlierOfEqualOnes) {
  struct Case {
    const char* roles;
    std::int64_t top;  // 0: none
  } cases[] = {
      {R"([])", 0},
      {R"(null)", 0},
      {R"([{"id":1,"priority":5},{"id":2,"priority":50}])", 2},
      {R"([{"id":1,"priority":50},{"id":2,"priority":5}])", 1},
      {R"([{"id":1,"priority":7},{"id":2,"priority":7}])", 1},
      {R"([{"id":1},{"id":2,"priority":-3}])", 1},  // a missing priority reads 0
      {R"([{"id":1,"priority":"99"},{"id":2,"priority":1}])", 2},
  };
  for (const Case& c : cases) {
    const json roles = json::parse(c.roles);
    const json* top = top_role(roles);
    // No role is reported as 0, which is why the ids in the table start at 1.
    EXPECT_EQ(top ? json_i64(*top, "id") : 0, c.top) << c.roles;
  }
}
