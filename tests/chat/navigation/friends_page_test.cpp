/*
 * Covers the friends page from its list rules to its clicks. FriendsRules feeds contacts, blocks
 * and presence to a StateModel and compares the entries of each tab, numbered 0 friends, 1 online,
 * 2 requests and 3 blocked. The FriendsPage tests draw the section into a headless frame, click
 * rows, buttons or tabs, and check the requests sent and the app state.
 */
#include "chat/navigation/friends_page.h"

#include <gtest/gtest.h>

#include "navigation_test_state.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
using Entries = std::vector<FriendEntry>;

class FriendsPage : public ::testing::Test {
 protected:
  void SetUp() override { load_navigation_state(*t.app); }
  void draw() { draw_friends_section(*t.app, 900); }
  ScreenTestApp t;
  HeadlessFrame ui;
};
}  // namespace

TEST(FriendsRules, EachTabListsItsPeopleInServerOrder) {
  // User 1 is the viewer, and an entry names the other side whoever sent the request: 1 to 2 gives
  // 2, 5 to 1 gives 5.
  const json state = json::parse(R"({
    "contacts":[{"sender":1,"target":2,"accepted":1},{"sender":3,"target":1,"accepted":0},
                {"sender":1,"target":4,"accepted":0},{"sender":5,"target":1,"accepted":1},
                {"sender":1,"target":6,"accepted":0}],
    "blocked":[9, "8", 7]})");
  StateModel model;
  model.rebuild(state);
  model.apply_presence(json::parse(R"({"people":[{"id":5}]})"));
  // The flag depends on the tab: here it means online, true only for 5 from the presence update.
  // On the requests tab below it is true for an incoming request, so 3 has it while 4 and 6 do
  // not.
  EXPECT_EQ(collect_friend_entries(model, 1, 0), (Entries{{2, false}, {5, true}}));
  EXPECT_EQ(collect_friend_entries(model, 1, 1), (Entries{{5, true}}));
  EXPECT_EQ(collect_friend_entries(model, 1, 2), (Entries{{3, true}, {4, false}, {6, false}}));
  // A blocked id that is not an integer names nobody and is left out.
  EXPECT_EQ(collect_friend_entries(model, 1, 3), (Entries{{9, false}, {7, false}}));
  // One incoming and two sent requests: the count shows only the incoming one.
  EXPECT_EQ(count_incoming_requests(model, 1), 1);
  EXPECT_TRUE(collect_friend_entries(StateModel(), 1, 0).empty());
}

TEST_F(FriendsPage, EveryEmptyTabShowsItsEmptyState) {
  t.app->server_state["contacts"] = json::array();
  t.app->model.rebuild(t.app->server_state);
  const char* titles[] = {"Пока нет друзей", "Сейчас никого нет в сети", "Нет заявок", "Нет заблокированных"};
  for (int tab = 0; tab < 4; ++tab) {
    t.app->friends_tab = tab;
    ui.frame([&] { draw(); });
    EXPECT_TRUE(ui.drew_text(titles[tab])) << tab;
  }
}

TEST_F(FriendsPage, TabsSwitchAndTheRequestsTabMarksIncomingAndSentRequests) {
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Аня"));
  EXPECT_TRUE(ui.drew_text("@ann  "));
  // The number is part of the tab's label and counts the one incoming request, though the tab also
  // lists a sent one.
  ui.click_at(point_on_text(ui, "Заявки  1"), [&] { draw(); });
  EXPECT_EQ(t.app->friends_tab, 2);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("@bob  · Входящая"));
  EXPECT_TRUE(ui.drew_text("@eve  · Отправлена"));
  EXPECT_TRUE(ui.drew_text("check"));  // only the incoming request can be accepted
  ui.click_at(point_on_text(ui, "Блокировки"), [&] { draw(); });
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Нет заблокированных"));
}

TEST_F(FriendsPage, ClickingAFriendAsksForTheConversationAndCallingRemembersTheCall) {
  ui.frame([&] { draw(); });
  ui.click_at(point_on_text(ui, "Аня"), [&] { draw(); });
  auto sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "dm"}, {"user", 2}}));

  const DrawnText* phone = ui.find_text("phone");
  ASSERT_NE(phone, nullptr);
  // The earlier request was already taken by t.sent(), so the single one found next belongs to
  // this click alone. It is the same "dm" request as for the row; the call itself is held in
  // pending_dm_call with the other user's id.
  ui.click_at(ImVec2(phone->pos.x + 6, phone->pos.y + 6), [&] { draw(); });
  sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);  // the button's click is not also the row's
  EXPECT_EQ(sent[0], (json{{"t", "dm"}, {"user", 2}}));
  ASSERT_TRUE(t.app->pending_dm_call.has_value());
  EXPECT_EQ(t.app->pending_dm_call->other, 2);
}

TEST_F(FriendsPage, AcceptingAndBlockedRowsSendTheirRequestsOnly) {
  t.app->friends_tab = 2;
  ui.frame([&] { draw(); });
  const DrawnText* check = ui.find_text("check");
  ASSERT_NE(check, nullptr);
  ui.click_at(ImVec2(check->pos.x + 6, check->pos.y + 6), [&] { draw(); });
  EXPECT_EQ(t.sent(), (std::vector<json>{{{"t", "accept"}, {"user", 3}}}));

  t.app->server_state["blocked"] = json::array({3});
  t.app->model.rebuild(t.app->server_state);  // a new state with Боб blocked
  t.app->friends_tab = 3;
  ui.frame([&] { draw(); });
  // A blocked person's row does not react to a click: no conversation is requested and no dialog
  // opens.
  ui.click_at(point_on_text(ui, "Боб"), [&] { draw(); });
  EXPECT_TRUE(t.sent().empty());
  EXPECT_TRUE(t.app->dialog_kind.empty());
}
