/*
 * Checks the cards that bots attach to messages, from the request a button press builds to the
 * drawn card and its clicks. The request function is tested directly with ids of several types,
 * and the frame tests then draw the card and read what was sent. Buttons are located by their fill
 * colour, so those tests depend on the theme colours and on the first button being the accented
 * one.
 */
#include "chat/messages/bot_card.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// The three buttons cover a text id, a number id and no id at all.
const json CARD = {
    {"title", "Погода"},
    {"description", "Сегодня солнечно"},
    {"fields", json::array({{{"name", "Ветер"}, {"value", "3 м/с"}}})},
    {"buttons",
     json::array({{{"label", "Да"}, {"id", "yes"}}, {{"label", "Число"}, {"id", 7}}, {{"label", "Пусто"}}})}};
}  // namespace

// Ids keep their JSON type, even when they are objects, and a missing one is sent as null instead
// of being left out.
TEST(BotCardRequest, ThePressSendsTheMessageAndButtonIdsAsTheyCame) {
  const json message = {{"id", 77}};
  EXPECT_EQ(card_button_request(10, message, CARD["buttons"][0]),
            (json{{"t", "bot_button"}, {"id", 77}, {"room", 10}, {"action", "yes"}}));
  EXPECT_EQ(card_button_request(10, message, CARD["buttons"][1])["action"], 7);
  EXPECT_TRUE(card_button_request(10, message, CARD["buttons"][2])["action"].is_null());
  EXPECT_TRUE(card_button_request(10, json::object(), CARD["buttons"][0])["id"].is_null());
  EXPECT_EQ(card_button_request(10, json{{"id", "m1"}}, json{{"id", {{"k", 1}}}}),
            (json{{"t", "bot_button"}, {"id", "m1"}, {"room", 10}, {"action", {{"k", 1}}}}));
}

// Room 10 is open and room 11 is locked, so switching current_room is enough to change the rule.
class BotCardFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    app().current_room = 10;
    app().is_online = true;
    app().server_state = json{{"rooms", json::array({{{"id", 10}, {"locked", 0}}, {{"id", 11}, {"locked", 1}}})}};
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  void draw() { draw_bot_card(300.0f, CARD, app(), message_); }

  json message_ = {{"id", 77}, {"bot", 1}, {"card", CARD}};
  ScreenTestApp t_;
  HeadlessFrame ui_;
};

TEST_F(BotCardFrame, TheSecondButtonSendsItsOwnAction) {
  ui_.frame([&] { draw(); });
  // The first button is filled with the strong accent, the others with the surface colour.
  const ImRect first = ui_.bounds_of(theme_accent_strong_color());
  ASSERT_GT(first.GetWidth(), 0.0f);
  // 20 px past the right edge of the first button lands inside the second, whose id is the number
  // 7.
  ui_.click_at(ImVec2(first.Max.x + 20.0f, first.GetCenter().y), [&] { draw(); });
  const std::vector<json> sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "bot_button"}, {"id", 77}, {"room", 10}, {"action", 7}}));
}

TEST_F(BotCardFrame, ButtonsDoNothingOfflineOrInALockedRoom) {
  EXPECT_TRUE(bot_buttons_enabled(app()));
  // Each pass breaks one condition only: first the connection, then, back online, the lock of room
  // 11.
  for (int setup = 0; setup < 2; ++setup) {
    if (setup == 0) {
      app().is_online = false;
    } else {
      app().is_online = true;
      app().current_room = 11;
    }
    EXPECT_FALSE(bot_buttons_enabled(app()));
    ui_.frame([&] { draw(); });
    // A disabled button keeps its colour but has its alpha replaced by 110, so the search must use
    // that value.
    const ImRect first = ui_.bounds_of((theme_accent_strong_color() & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 110));
    ASSERT_GT(first.GetWidth(), 0.0f) << "the button is drawn dimmed";
    ui_.click_at(first.GetCenter(), [&] { draw(); });
    EXPECT_TRUE(t_.sent().empty());
  }
  app().current_room = 12;  // a room the state does not know is not locked
  EXPECT_TRUE(bot_buttons_enabled(app()));
}

// The cursor's advance is the height the card takes up, so equal advances mean that empty lists
// leave no extra gap compared with absent ones.
TEST_F(BotCardFrame, EmptyListsAddNeitherFieldsNorButtons) {
  const json bare = {{"title", "T"}, {"fields", json::array()}, {"buttons", json::array()}};
  float with_lists = 0, without = 0;
  ui_.frame([&] {
    const float top = ImGui::GetCursorPosY();
    draw_bot_card(300.0f, bare, app(), message_);
    with_lists = ImGui::GetCursorPosY() - top;
  });
  ui_.frame([&] {
    const float top = ImGui::GetCursorPosY();
    draw_bot_card(300.0f, json{{"title", "T"}}, app(), message_);
    without = ImGui::GetCursorPosY() - top;
  });
  EXPECT_EQ(with_lists, without);
  EXPECT_FALSE(ui_.has_color_in(theme_accent_strong_color()));
}
