/*
 * Drives the group member rows through headless frames and checks what they draw and which dialog
 * a click opens. The fixture loads the shared community and switches to group 8. Its draw() puts
 * two rows under each other, so the click heights depend on that order.
 */
#include "chat/navigation/group_members.h"

#include <gtest/gtest.h>

#include "navigation_test_state.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
class GroupMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    load_navigation_state(*t.app);
    t.app->current_space = 8;  // the group, owned by user 1
  }
  // User 1 is drawn first and user 2 second. A row is 42 px high with an 8 px gap, so the second
  // row's middle is at 42 + 8 + 21 = 71.
  void draw(bool removal) {
    for (std::int64_t uid : {1, 2}) {
      const json record = find_by_id(t.app->server_state, "people", uid);
      draw_group_members(*t.app, 400, uid, record, 1, removal);
    }
  }
  ScreenTestApp t;
  HeadlessFrame ui;
};
}  // namespace

TEST_F(GroupMembers, TheOwnerSeesACrownAndARemoveButtonOnOtherRowsOnly) {
  ui.frame([&] { draw(true); });
  EXPECT_TRUE(ui.drew_text("crown"));
  EXPECT_TRUE(ui.drew_text("Я"));
  EXPECT_TRUE(ui.drew_text("Аня"));
  // One "Исключить", beside the second row: click it and confirm later.
  ui.click_at(ImVec2(400 - 100 + 30, 42 + 8 + 21), [&] { draw(true); });
  EXPECT_EQ(t.app->dialog_kind, "confirm");
  EXPECT_EQ(t.app->dialog_data["cmd"], (json{{"t", "group_remove"}, {"space", 8}, {"user", 2}}));
  EXPECT_EQ(t.app->dialog_data["what"], "Убрать участника из беседы?");
  // The removal request only waits in the dialog's "cmd" until it is confirmed.
  EXPECT_TRUE(t.sent().empty());
}

TEST_F(GroupMembers, ClickingTheOwnRowOpensTheProfileEditorAndOthersTheirCard) {
  ui.frame([&] { draw(false); });
  ui.click_at(ImVec2(60, 21), [&] { draw(false); });
  EXPECT_EQ(t.app->dialog_kind, "profile");
  ui.click_at(ImVec2(60, 42 + 8 + 21), [&] { draw(false); });
  EXPECT_EQ(t.app->dialog_kind, "user");
  EXPECT_EQ(json_i64(t.app->dialog_data, "id"), 2);
}

TEST(GroupMemberRules, LongNamesAreShortenedTo22Characters) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  HeadlessFrame ui;
  const json record = {{"name", std::string(30, 'n')}};
  ui.frame([&] { draw_group_members(*t.app, 400, 5, record, 1, false); });
  EXPECT_TRUE(ui.drew_text(std::string(22, 'n') + "…"));
}
