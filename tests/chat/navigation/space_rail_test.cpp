#include "chat/navigation/space_rail.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "navigation_test_state.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// The first server's cell: 11 px at the top, the home cell, 6 px, the
// separator, 6 px.
constexpr ImVec2 FIRST_SPACE_CENTRE{38, 11 + 50 + 6 + 6 + 6 + 25};

class SpaceRail : public ::testing::Test {
 protected:
  void SetUp() override { load_navigation_state(*t.app); }
  void draw(bool direct = false) {
    ui.frame([&] { draw_space_rail(*t.app, direct); });
  }
  ScreenTestApp t;
  HeadlessFrame ui;
};
}  // namespace

TEST(SpaceRailRules, UnreadMarksFollowTheRoomsOfEachEntry) {
  json state = navigation_state();
  StateModel model;
  model.rebuild(state);
  RailUnread marks = rail_unread_marks(model);
  EXPECT_TRUE(marks.spaces.count(5));
  EXPECT_TRUE(marks.spaces.count(7));
  EXPECT_FALSE(marks.home);  // the conversation's room is read
  state["rooms"].push_back({{"gid", 8}, {"latest", 2}});
  model.rebuild(state);
  marks = rail_unread_marks(model);
  EXPECT_TRUE(marks.home);  // a group conversation counts for the home entry
  // A room of an unknown space marks no home entry.
  state["rooms"] = json::array({{{"gid", 99}, {"latest", 2}}});
  model.rebuild(state);
  marks = rail_unread_marks(model);
  EXPECT_FALSE(marks.home);
  EXPECT_TRUE(marks.spaces.empty());
}

TEST(SpaceRailRules, InitialsAndSelection) {
  struct Case {
    const char* name;
    const char* initials;
  };
  const Case cases[] = {{"", ""}, {"а", "А"}, {"клуб", "КЛ"}, {"x…", "X"}, {"……", ""}, {"ёж", "ЁЖ"}};
  for (const Case& c : cases) EXPECT_EQ(space_initials(c.name), c.initials) << c.name;
  EXPECT_TRUE(rail_entry_selected(0, 0, false));
  EXPECT_TRUE(rail_entry_selected(0, 6, true));  // the home entry while a conversation is open
  EXPECT_FALSE(rail_entry_selected(5, 7, false));
}

TEST_F(SpaceRail, ShowsServersButNotConversationsWithTheirInitials) {
  draw();
  EXPECT_TRUE(ui.drew_text("КЛ"));
  EXPECT_TRUE(ui.drew_text("ИГ"));
  EXPECT_FALSE(ui.drew_text("БЕ"));  // the group conversation lives in the side bar
  EXPECT_TRUE(ui.drew_text("plus"));
  // Space 5 without a picture takes colour 5 & 7; space 7 takes colour 7.
  EXPECT_TRUE(ui.has_color_in(MEMBER_COLORS[5]));
  EXPECT_TRUE(ui.has_color_in(MEMBER_COLORS[7]));
  // Both servers have an unread room: two red dots.
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, ImRect(ImVec2(50, 79), ImVec2(76, 200))));
}

TEST_F(SpaceRail, ClickingAServerAsksForTheHistoryOfItsFirstTextRoom) {
  ui.click_at(FIRST_SPACE_CENTRE, [&] { draw_space_rail(*t.app, false); });
  EXPECT_EQ(t.app->current_space, 5);
  EXPECT_EQ(t.app->current_room, 10);  // the voice room before it is skipped
  bool history = false;
  for (const json& r : t.sent())
    if (r["t"] == "history" && r["room"] == 10) history = true;
  EXPECT_TRUE(history);
}

TEST_F(SpaceRail, ThePlusButtonOpensTheNewServerDialog) {
  const ImVec2 plus{38, FIRST_SPACE_CENTRE.y + 2 * 56};
  ui.click_at(plus, [&] { draw_space_rail(*t.app, false); });
  EXPECT_EQ(t.app->dialog_kind, "new");
  EXPECT_TRUE(t.app->dialog_data.is_object());
}

TEST_F(SpaceRail, WhileAConversationIsOpenOnlyTheHomeEntryCarriesTheBar) {
  t.app->current_space = 6;
  draw(true);
  const ImRect bar = ui.bounds_of(TEXT_BRIGHT);
  // The tall selection bar sits at the left edge beside the home cell.
  EXPECT_LE(bar.Min.x, 4);
  EXPECT_GE(bar.Min.y, 11 + 25 - 17 - 1);
  EXPECT_LE(bar.Min.y, 11 + 25 - 17 + 1);
}

TEST_F(SpaceRail, ANewMessageInAConversationMarksTheHomeEntryAtTheNextFrame) {
  const ImRect home_dot(ImVec2(50, 11 + 25), ImVec2(76, 11 + 50));
  draw();
  EXPECT_FALSE(ui.has_color_in(COLOR_RED, home_dot));
  // A new message from someone else in room 13 of the conversation.
  handle_server_event(*t.app, json{{"t", "post"}, {"room", 13}, {"id", 4}, {"new", true},
                                   {"post", {{"id", 4}, {"uid", 2}, {"rid", 13}}}});
  draw();
  EXPECT_TRUE(ui.has_color_in(COLOR_RED, home_dot));
}
