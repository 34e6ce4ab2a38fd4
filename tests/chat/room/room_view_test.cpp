// The room view and its header in headless frames: topic, read-only rooms,
// list banners, members, read marking and the offline banner.
#include <gtest/gtest.h>

#include <fstream>

#include "app/main_layout_test_app.h"
#include "state/fake_controls.h"
#include "chat/room/room_header.h"
#include "chat/room/room_view.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// A room record as the model reads it.
ModelRoom room_of(json record) {
  // Overwrites any id in the record, so the lookup below finds the room under 1.
  record["id"] = 1;
  StateModel model;
  model.rebuild(json{{"rooms", json::array({record})}});
  // Returns a copy, since the model that owns the room ends with this function.
  return *model.room(1);
}
}  // namespace

namespace {

// Shares one signed-in app and one headless frame per test. The view starts at x = 326 and is 1054
// wide by default, so its right edge is at 1380, and the tests compute button positions back from
// that edge.
class RoomView : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    // The rooms differ in one point each: 10 is plain with unread messages, 11 is locked, 12 is a
    // forum. Space 2 is a conversation whose "other" is the own user 5, with text room 20 and
    // voice room 21.
    app().server_state = json::parse(R"({
      "spaces":[{"id":1,"name":"Клуб","perms":16777215},{"id":2,"name":"","other":5},{"id":3,"name":"Друзья","other":-1}],
      "rooms":[{"id":10,"gid":1,"name":"общий","topic":"Обо всём","perms":16777215,"latest":10},
               {"id":11,"gid":1,"name":"архив","locked":1,"perms":16777215},
               {"id":12,"gid":1,"name":"форум","forum":1,"perms":16777215},
               {"id":20,"gid":2,"name":"","perms":16777215},{"id":21,"gid":2,"name":"","voice":1}],
      "people":[{"id":5,"login":"me","name":"Я"}]})");
    // Needed after each edit of server_state that the view should see through the model.
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  void draw(float width = 1054) {
    ui_.frame([&] { draw_room_view(app(), ImRect(ImVec2(326, 0), ImVec2(326 + width, 842)), direct_); });
  }
  // Must draw the same rectangle as draw(), or the click positions would miss.
  void click(ImVec2 at, float width = 1054) {
    ui_.click_at(at, [&] { draw_room_view(app(), ImRect(ImVec2(326, 0), ImVec2(326 + width, 842)), direct_); });
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
  // Set by tests that open a conversation, and read by both helpers at the time of the frame.
  bool direct_ = false;
};

}  // namespace

TEST(RoomHeaderRules, TheTopicNeedsAWideViewAndAServerRoom) {
  const ModelRoom room = room_of(json{{"topic", "Обо всём"}});
  // The limit is exclusive: 720 is still too narrow, 721 is enough.
  EXPECT_FALSE(room_topic_shown(720, false, room));
  EXPECT_TRUE(room_topic_shown(721, false, room));
  EXPECT_FALSE(room_topic_shown(1000, true, room));
  EXPECT_FALSE(room_topic_shown(1000, false, room_of(json{{"topic", ""}})));
  EXPECT_FALSE(room_topic_shown(1000, false, room_of(json{{"topic", 5}})));  // not text: no topic
  EXPECT_FLOAT_EQ(room_title_width(400, false), 72);
  EXPECT_FLOAT_EQ(room_title_width(500, true), 112);
  EXPECT_FLOAT_EQ(room_title_width(1000, false), 290);
  EXPECT_STREQ(room_mark_icon(room_of(json{{"voice", 1}})), "volume-2");
  EXPECT_STREQ(room_mark_icon(room_of(json{{"forum", 1}})), "messages-square");
  // A room with neither flag set, such as a default record, falls back to the hash mark.
  EXPECT_STREQ(room_mark_icon(ModelRoom{}), "hash");
  EXPECT_EQ(list_banner_title("locate", 0), "История до найденного сообщения");
  EXPECT_EQ(list_banner_title("pins", 0), "Закреплённые сообщения");
  EXPECT_EQ(list_banner_title("thread", 9), "Ветка ответов");
  EXPECT_EQ(list_banner_title("search", 0), "Результаты поиска");
}

TEST_F(RoomView, TheHeaderShowsTitleAndTopicAndTheComposerNamesTheRoom) {
  draw();
  EXPECT_TRUE(ui_.drew_text("общий"));
  EXPECT_TRUE(ui_.drew_text("Обо всём"));
  EXPECT_TRUE(ui_.drew_text("Поиск"));
  EXPECT_FALSE(ui_.drew_text("Этот канал доступен только для чтения"));
  // The same room at exactly 720 px loses its topic.
  draw(720);
  EXPECT_FALSE(ui_.drew_text("Обо всём"));
  EXPECT_EQ(composer_placeholder(app(), room_of(json{{"forum", 1}}), false, "форум"), "форум · новая тема");
  app().thread_root = 4;
  // An open thread takes precedence over the forum wording, so the room's title is not used.
  EXPECT_EQ(composer_placeholder(app(), room_of(json{{"forum", 1}}), false, "форум"), "ветку");
  app().thread_root = 0;
  EXPECT_EQ(composer_placeholder(app(), ModelRoom{}, true, "Оля"), "@Оля");
}

TEST_F(RoomView, ALockedRoomIsReadOnlyEvenWithTheSendRight) {
  // Room 11 grants the same full rights as room 10, so the lock alone must remove the composer.
  app().current_room = 11;
  draw();
  EXPECT_TRUE(ui_.drew_text("Этот канал доступен только для чтения"));
  EXPECT_FALSE(ui_.drew_text("send")) << "no composer";
  // A path in the queue would open the upload dialog in a writable room.
  app().dropped_files.push_back("/etc/hostname");
  draw();
  EXPECT_TRUE(app().dialog_kind.empty()) << "no files taken";
}

TEST_F(RoomView, ThePinsListTurnsThePinAccentAndItsBannerReturnsToTheHistory) {
  app().list_kind = "pins";
  draw();
  const DrawnText* banner = ui_.find_text("Закреплённые сообщения");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->color, theme_accent_color());
  const DrawnText* pin = ui_.find_text("pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->color, theme_accent_color());
  // sent() hands over the requests gathered since its last call. Emptying it here means that a
  // "history" found below comes from the click and not from the first frame.
  t_.sent();
  // The banner's close button, at x = 1342 and y = 88.
  click(ImVec2(326 + 1054 - 54 + 16, 64 + 8 + 16));
  EXPECT_TRUE(app().list_kind.empty());
  bool history = false;
  for (const json& r : t_.sent()) history |= r.value("t", "") == "history";
  EXPECT_TRUE(history);
}

TEST_F(RoomView, TheRoomIsMarkedReadOnlyWhileTheHistoryIsShown) {
  app().list_kind = "pins";
  draw();
  // Room 10 has unread messages, but a pins list on screen does not count as reading them.
  for (const json& r : t_.sent()) EXPECT_NE(r.value("t", ""), "read");
  app().list_kind.clear();
  draw();
  bool read = false;
  for (const json& r : t_.sent()) read |= r == json{{"t", "read"}, {"room", 10}};
  EXPECT_TRUE(read);
  // The view sets "seen" to the room's latest id, 10, without waiting for the service. The next
  // frame then finds nothing unread and sends no second request.
  EXPECT_EQ(app().server_state["rooms"][0]["seen"], 10);
  draw();
  for (const json& r : t_.sent()) EXPECT_NE(r.value("t", ""), "read") << "once";
}

TEST_F(RoomView, MembersToggleTheColumnInWideWindowsAndOpenADialogInNarrowOnes) {
  const ImVec2 members(326 + 1054 - 172 + 17, 30);
  // The window's width decides here, not the view's, which stays at 1054 for both clicks. At 1121
  // the button hides the column, at 1120 there is no column and it opens a dialog.
  app().gui.window_size = [] { return std::pair<float, float>(1121, 842); };
  click(members);
  EXPECT_FALSE(app().member_list_shown);
  app().gui.window_size = [] { return std::pair<float, float>(1120, 842); };
  click(members);
  EXPECT_EQ(app().dialog_kind, "members");
}

TEST_F(RoomView, AConversationWithOneselfOpensTheOwnProfile) {
  app().current_space = 2;
  app().current_room = 20;
  direct_ = true;
  // The position of the members button in a server room. In this conversation it leads to a
  // profile, and as "other" is the own user, to the own one.
  click(ImVec2(326 + 1054 - 172 + 17, 30));
  EXPECT_EQ(app().dialog_kind, "profile");
  EXPECT_EQ(app().dialog_data.value("login", ""), "me");
}

TEST_F(RoomView, OfflineTheBannerCoversTheListAndDroppedFilesAreNotTaken) {
  app().is_online = false;
  draw();
  EXPECT_TRUE(ui_.drew_text("Переподключение…"));
  EXPECT_TRUE(ui_.has_color_in(IM_COL32(0x65, 0x37, 0x47, 0xFF), ImRect(ImVec2(330, 60), ImVec2(1380, 100))));
  app().dropped_files.push_back("/etc/hostname");
  draw();
  // The drop is tried in a writable room, so being offline is what keeps the dialog closed.
  EXPECT_TRUE(app().dialog_kind.empty());
}

TEST_F(RoomView, AFileDroppedOnTheWindowOpensTheUploadDialog) {
  const auto file = t_.data.base() / "заметка.txt";
  std::ofstream(file) << "текст";
  // An empty path is skipped: the queue holds two entries, but one upload results.
  app().dropped_files.push_back("");
  app().dropped_files.push_back(file.string());
  draw();
  EXPECT_EQ(app().dialog_kind, "upload");
  ASSERT_EQ(app().uploads.size(), 1u);
  EXPECT_EQ(app().uploads[0].name, "заметка.txt");
  // Without emptying the queue, each later frame would take the same file again.
  EXPECT_TRUE(app().dropped_files.empty()) << "taken once";
}

TEST_F(RoomView, AVideoCallInAConversationJoinsItsVoiceRoomWithTheCamera) {
  app().server_state["people"].push_back({{"id", 6}, {"login", "olya"}, {"name", "Оля"}});
  // Turns the conversation with oneself into one with user 6, who can be called.
  app().server_state["spaces"][1]["other"] = 6;
  app().model.rebuild(app().server_state);
  // Index 4 is voice room 21, the one room in the fixture's state without "perms".
  app().server_state["rooms"][4]["perms"] = 0xFFFFFF;
  app().model.rebuild(app().server_state);
  app().current_space = 2;
  app().current_room = 20;
  direct_ = true;
  // Drops requests left from the setup, so the count of "voice" requests below starts from
  // nothing.
  t_.sent();
  draw();
  click(ImVec2(326 + 1054 - 318 + 17, 30));
  // The call goes to voice room 21 of the conversation, although text room 20 is the open one.
  EXPECT_EQ(app().video_call_room, 21);
  std::vector<json> voice;
  for (const json& r : t_.sent())
    if (r.value("t", "") == "voice") voice.push_back(r);
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0]["room"], 21);
  EXPECT_EQ(voice[0]["video"], true);
}

TEST_F(RoomView, TheLiveBannerNamesTheSharerAndWatchingOpensTheirStream) {
  app().server_state["people"].push_back({{"id", 6}, {"login", "olya"}, {"name", "Оля"}});
  app().model.rebuild(app().server_state);
  app().call_room = 12;
  // Both people in the call share their screens. The own user 5 comes first in the list, so the
  // banner has to pass over that entry to name user 6.
  app().presence =
      json{{"people",
            json::array({{{"id", 5}, {"voice", 12}, {"share", true}}, {{"id", 6}, {"voice", 12}, {"share", true}}})}};
  app().model.apply_presence(app().presence);
  int watched = 0;
  // Stands in for the real stream control and counts the calls. The lambda refers to the local
  // counter, which must outlive the frames drawn below.
  fakes_of(app()).watch_stream = [&](AppState&) { ++watched; };
  draw();
  EXPECT_TRUE(ui_.drew_text("Оля в эфире"));
  click(ImVec2(326 + 1054 - 90, 93));
  EXPECT_EQ(app().watched_user, 6);
  EXPECT_EQ(watched, 1);
  // Stops the test if no focus was set, as the next line dereferences it.
  ASSERT_TRUE(app().call_focus);
  EXPECT_EQ(app().call_focus->user, 6);
}
