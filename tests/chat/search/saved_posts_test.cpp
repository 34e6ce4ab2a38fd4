// The saved messages dialog: hint, skipped rooms, text or file name, and
// its two buttons.
#include "chat/search/saved_posts.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "dialogs/dialog_layer.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {

// Holds an app with two spaces of one room each. The list is passed straight to open_dialog, so no
// server answer is needed to fill the dialog.
class SavedPosts : public ::testing::Test {
 protected:
  void SetUp() override {
    app().own_uid = 5;
    app().is_online = true;
    app().server_state =
        json{{"spaces", json::array({{{"id", 1}, {"name", "клуб"}}, {{"id", 2}, {"name", "дом"}}})},
             {"rooms",
              json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}}, {{"id", 20}, {"gid", 2}, {"name", "кухня"}}})}};
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  // Reads the current kind on each call, so frames drawn after a jump use the cleared kind and not
  // "saved_posts".
  void draw() { draw_dialog(app(), app().dialog_kind, 420, 842); }
  void open(json list) { open_dialog(app(), "saved_posts", json{{"t", "saved_posts"}, {"list", std::move(list)}}); }

  ScreenTestApp t_;
  HeadlessFrame ui_;
};

}  // namespace

TEST_F(SavedPosts, AnEmptyListShowsOnlyTheHint) {
  open(json::array());
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text(NO_SAVED_POSTS_TEXT));
  // The hint must be the only text drawn, so an extra heading or button label fails here.
  EXPECT_EQ(ui_.texts().size(), 1u);
}

TEST_F(SavedPosts, RowsOfKnownRoomsWithTheirTextOrFileName) {
  // Room 99 is not in the state, so the second row is left out. The third has an empty body and
  // shows its file name.
  open(json::array({{{"id", 1}, {"rid", 10}, {"author", "Очень длинное имя автора"}, {"body", "текст"}},
                    {{"id", 2}, {"rid", 99}, {"author", "пропавший"}, {"body", "не видно"}},
                    {{"id", 3}, {"rid", 20}, {"author", "Боря"}, {"body", ""}, {"filename", "план.pdf"}}}));
  ui_.frame([&] { draw(); });
  // The author's 24 characters are cut to 18, the last being a space, plus the ellipsis.
  EXPECT_TRUE(ui_.drew_text("Очень длинное имя …"));
  EXPECT_TRUE(ui_.drew_text("текст"));
  EXPECT_TRUE(ui_.drew_text("план.pdf"));
  EXPECT_FALSE(ui_.drew_text("не видно"));
  EXPECT_FALSE(ui_.drew_text(NO_SAVED_POSTS_TEXT));
}

TEST_F(SavedPosts, RemoveLeavesTheRowAndJumpLocatesTheMessageInItsRoom) {
  open(json::array({{{"id", 3}, {"rid", 20}, {"author", "Боря"}, {"body", "тут"}}}));
  ui_.frame([&] { draw(); });
  // The icon is found by its name among the drawn texts, and the click lands 2 px inside its
  // corner.
  const DrawnText* remove = ui_.find_text("bookmark-minus");
  ASSERT_NE(remove, nullptr);
  ui_.click_at({remove->pos.x + 2, remove->pos.y + 2}, [&] { draw(); });
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "save_post"}, {"id", 3}, {"remove", true}}}));
  // The click only sends the request. The row stays because nothing has changed the list yet.
  EXPECT_TRUE(ui_.drew_text("тут"));

  // Looked up anew, because the click has drawn further frames since the earlier search.
  const DrawnText* jump = ui_.find_text("arrow-up-right");
  ASSERT_NE(jump, nullptr);
  ui_.click_at({jump->pos.x + 2, jump->pos.y + 2}, [&] { draw(); });
  EXPECT_EQ(app().dialog_kind, "");
  // Room 20 belongs to space 2, so the jump has to switch the space along with the room.
  EXPECT_EQ(app().current_space, 2);
  EXPECT_EQ(app().current_room, 20);
  const auto sent = t_.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), (json{{"t", "locate"}, {"room", 20}, {"id", 3}}));
}
