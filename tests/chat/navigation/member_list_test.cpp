/*
 * Checks how members of a space are sorted into sections, first on a bare StateModel and then in
 * drawn frames. The rule tests build a model from JSON, apply presence and compare the resulting
 * sections, headings and top roles. The screen tests load the shared community, draw the column or
 * the whole window, and look up the drawn texts. The last one feeds service messages through
 * handle_server_event and draws again to see the lists change.
 */
#include "chat/navigation/member_list.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/main_layout.h"
#include "navigation_test_state.h"
#include "base/json_access.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// A section reduced to its heading and user ids, so that a whole list can be compared with one
// EXPECT_EQ.
struct Shown {
  std::string heading;
  std::vector<std::int64_t> uids;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown(const StateModel& model, const std::vector<ModelMemberSection>& sections) {
  std::vector<Shown> out;
  for (const auto& s : sections) {
    // Sections without rows stay in the model but are left out here, so indexes into shown() and
    // into the model's sections can differ.
    if (s.rows.empty()) continue;
    Shown x{member_section_heading(model, s), {}};
    for (const auto& r : s.rows) x.uids.push_back(r.user);
    out.push_back(x);
  }
  return out;
}

// Rebuilds from the state first and applies presence after it. People missing from `online` count
// as offline.
StateModel model_of(const json& state, const std::vector<std::int64_t>& online) {
  StateModel model;
  model.rebuild(state);
  json people = json::array();
  for (std::int64_t id : online) people.push_back({{"id", id}});
  model.apply_presence(json{{"people", people}});
  return model;
}
}  // namespace

TEST(MemberListRules, OnlineMembersGroupUnderTheirFirstHoistedRole) {
  const json state = json::parse(R"({
    "roles":[{"id":1,"gid":5,"name":"Плain","color":4},
             {"id":2,"gid":5,"name":"админы","hoist":1,"color":1},
             {"id":3,"gid":5,"name":"очень длинное название роли","hoist":1},
             {"id":4,"gid":6,"name":"чужая","hoist":1},
             {"id":5,"gid":5,"name":"float","hoist":1.0}],
    "badges":[{"gid":5,"uid":10,"role_id":3},{"gid":5,"uid":10,"role_id":2},
              {"gid":5,"uid":11,"role_id":1},{"gid":5,"uid":12,"role_id":2},
              {"gid":5,"uid":13,"role_id":4},{"gid":6,"uid":14,"role_id":2},{"gid":5,"uid":15,"role_id":5}],
    "members":[{"gid":5,"uid":10},{"gid":5,"uid":11},{"gid":5,"uid":12},{"gid":5,"uid":13},
               {"gid":6,"uid":10},{"gid":5,"uid":14},{"gid":5,"uid":15},{"gid":5,"uid":16}]})");
  const StateModel model = model_of(state, {10, 11, 13, 14, 15});
  // Four sections exist although three have rows: the two integer-hoisted roles of space 5, then
  // online and offline. Role 4 belongs to space 6, and role 5 with "hoist":1.0 makes no section,
  // which is why user 15 lands among the plain online members.
  const auto& sections = model.member_sections(5);
  ASSERT_EQ(sections.size(), 4u);
  // This section is empty, as its one holder, user 10, is listed under the earlier role. The
  // heading is upper-cased and cut to 19 characters plus the ellipsis.
  EXPECT_EQ(member_section_heading(model, sections[1]), "ОЧЕНЬ ДЛИННОЕ НАЗВА…");
  EXPECT_EQ(shown(model, sections),
            (std::vector<Shown>{{"АДМИНЫ", {10}},            // two hoisted roles: the first in "roles"
                                {"В СЕТИ", {11, 14, 15}},    // no hoisted role here; a badge of space 6 does not count
                                {"НЕ В СЕТИ", {12, 16}}}));  // offline despite a hoisted role
  // 13's first hoisted role belongs to another space: listed nowhere.
  // The name colour comes from the top role, hoisted or not (of equal priorities, the first).
  EXPECT_EQ(model.roles()[sections[2].rows[0].top_role].id, 1);
  // Row 1 is user 14, whose badge names space 6, so no role of space 5 is found for the colour.
  EXPECT_EQ(sections[2].rows[1].top_role, MODEL_NO_POSITION);
  EXPECT_EQ(member_section_caption(member_section_heading(model, sections[2]), sections[2].rows.size()),
            "  В СЕТИ   —   3");
}

// Priority picks a member's role, while the order of "roles" decides ties and the order of
// sections. User 11 holds priorities 50 and 80 and goes to the role with 80, yet the section of
// priority 50 still comes first, as it does in "roles".
TEST(MemberListRules, AMemberIsGroupedAndColouredByHerTopRole) {
  // "roles" in the service's order, which is not the order of rank.
  const json state = json::parse(R"({
    "roles":[{"id":1,"gid":5,"name":"новички","priority":5,"color":4},
             {"id":2,"gid":5,"name":"игроки","priority":50,"hoist":1,"color":1},
             {"id":3,"gid":5,"name":"модераторы","priority":80,"hoist":1,"color":2},
             {"id":4,"gid":5,"name":"гости","priority":50,"color":6}],
    "badges":[{"gid":5,"uid":10,"role_id":1},{"gid":5,"uid":10,"role_id":2},
              {"gid":5,"uid":11,"role_id":2},{"gid":5,"uid":11,"role_id":3},
              {"gid":5,"uid":12,"role_id":4},{"gid":5,"uid":12,"role_id":2},
              {"gid":5,"uid":13,"role_id":1}],
    "members":[{"gid":5,"uid":10},{"gid":5,"uid":11},{"gid":5,"uid":12},{"gid":5,"uid":13}]})");
  const StateModel model = model_of(state, {10, 11, 12, 13});
  const auto& sections = model.member_sections(5);
  EXPECT_EQ(shown(model, sections),
            (std::vector<Shown>{{"ИГРОКИ", {10, 12}}, {"МОДЕРАТОРЫ", {11}}, {"В СЕТИ", {13}}}));
  struct Case {
    // User 13's only role is not hoisted: it gives the colour but no section, so the row is under
    // the online heading.
    std::int64_t uid, colour_role;
  } cases[] = {{10, 2}, {11, 3}, {12, 2} /* equal priority: the earlier in "roles" */, {13, 1}};
  for (const Case& c : cases) {
    // Points into the sections owned by `model`, so it stays valid while the model is neither
    // rebuilt nor destroyed.
    const ModelMemberRow* row = nullptr;
    for (const ModelMemberSection& section : sections)
      for (const ModelMemberRow& r : section.rows)
        if (r.user == c.uid) row = &r;
    ASSERT_NE(row, nullptr) << c.uid;
    // Must hold before the next line indexes roles(): a member without a role carries
    // MODEL_NO_POSITION instead of an index.
    ASSERT_LT(row->top_role, model.roles().size()) << c.uid;
    EXPECT_EQ(model.roles()[row->top_role].id, c.colour_role) << c.uid;
  }
}

TEST(MemberListRules, TheSecondLinePrefersTheGame) {
  ModelLook person;
  person.status = "на работе";
  ModelPresence playing, idle;
  playing.game = "Factorio";
  EXPECT_EQ(member_second_line(&playing, &person), "Играет в Factorio");
  EXPECT_EQ(member_second_line(&idle, &person), "на работе");
  // Both pointers may be null, which gives an empty line.
  EXPECT_EQ(member_second_line(nullptr, nullptr), "");
}

TEST(MemberListScreen, RowsShowNamesInRoleColoursRankMarksAndOpenCards) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  t.app->current_space = 5;
  HeadlessFrame ui;
  ui.frame([&] { draw_member_list(*t.app); });
  // User 2 holds the hoisted role 30 and is counted here. Users 1 and 3 are online without a
  // hoisted role, which makes the next caption 2, and user 4 is missing from the presence.
  EXPECT_TRUE(ui.drew_text("  МОДЕРАТОРЫ   —   1"));
  EXPECT_TRUE(ui.drew_text("  В СЕТИ   —   2"));
  EXPECT_TRUE(ui.drew_text("  НЕ В СЕТИ   —   1"));
  EXPECT_TRUE(ui.drew_text("Играет в Factorio"));
  EXPECT_TRUE(ui.drew_text("crown"));
  EXPECT_TRUE(ui.drew_text("shield"));
  const DrawnText* ann = ui.find_text("Аня");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->color, MEMBER_COLORS[2]);
  // Role 31 is not hoisted but still colours the name of its holder.
  EXPECT_EQ(ui.find_text("Боб")->color, MEMBER_COLORS[3]);
  EXPECT_EQ(ui.find_text("ева")->color, COLOR_INACTIVE);  // offline
  ui.click_at(point_on_text(ui, "Аня"), [&] { draw_member_list(*t.app); });
  EXPECT_EQ(t.app->dialog_kind, "user");
  EXPECT_EQ(t.app->dialog_data.value("login", ""), "ann");
  // The own row leads to the profile editor instead of the card that other members get.
  ui.click_at(point_on_text(ui, "Я"), [&] { draw_member_list(*t.app); });
  EXPECT_EQ(t.app->dialog_kind, "profile");
}

// The main layout gives the member column only to windows wider than 1120 px.
TEST(MemberListScreen, TheMemberColumnHidesAtTheLayoutsWidthLimit) {
  // The limit itself still hides the column: 1120 draws no caption, 1121 does.
  for (float width : {1120.0f, 1121.0f}) {
    ScreenTestApp t;
    load_navigation_state(*t.app);
    t.app->current_space = 5;
    t.app->current_room = 10;
    HeadlessFrame ui{HeadlessFrame::Options{ImVec2(width, 842)}};
    ui.frame([&] { draw_main_window(*t.app); });
    ui.frame([&] { draw_main_window(*t.app); });
    const DrawnText* caption = ui.find_text("  В СЕТИ   —   2");
    if (width <= 1120) {
      EXPECT_EQ(caption, nullptr);
    } else {
      ASSERT_NE(caption, nullptr);
      // At 1121 the caption must start at x = 901 or further right.
      EXPECT_GE(caption->pos.x, width - 220);  // inside the column's content
    }
  }
}

// The lists the column keeps between frames follow the service's messages.
TEST(MemberListScreen, OnlineAndStateMessagesReachTheColumnAtTheNextFrame) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  t.app->current_space = 5;
  HeadlessFrame ui;
  ui.frame([&] { draw_member_list(*t.app); });
  EXPECT_TRUE(ui.drew_text("  НЕ В СЕТИ   —   1"));

  handle_server_event(*t.app, json::parse(R"({"t":"online","people":[{"id":1},{"id":2},{"id":3},{"id":4}]})"));
  ui.frame([&] { draw_member_list(*t.app); });
  // With all four online, users 1, 3 and 4 are counted here. User 2 stays under the hoisted role.
  EXPECT_TRUE(ui.drew_text("  В СЕТИ   —   3"));
  EXPECT_EQ(ui.find_text("  НЕ В СЕТИ   —   1"), nullptr);

  json state = navigation_state();
  // The new member needs two records: this one puts user 9 into the space, the one in "people"
  // supplies the name.
  state["members"].push_back({{"gid", 5}, {"uid", 9}});
  state["people"].push_back({{"id", 9}, {"name", "Новенький"}});
  handle_server_event(*t.app, state);
  ui.frame([&] { draw_member_list(*t.app); });
  EXPECT_TRUE(ui.drew_text("Новенький"));
  // Just user 9 is offline, so the presence from the earlier online message outlives the new
  // state. Had it been dropped, the count would be 5.
  EXPECT_TRUE(ui.drew_text("  НЕ В СЕТИ   —   1"));
}
