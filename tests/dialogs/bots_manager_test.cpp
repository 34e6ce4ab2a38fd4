// The bots manager: the list, the editor's working copy and the request it
// saves, the extra commands, and the token that is copied but never drawn.
#include "dialogs/bots_manager.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "state/permissions.h"

using nlohmann::json;

namespace {

// The order and ids matter to the tests below. Filtering by space 1 leaves 10, 11 and 13: room 11
// has no "voice" key and still counts as a text room, 12 is a voice room, and 20 belongs to space
// 2. The first text room, 10, is also the fallback for a new bot.
const json ROOMS = json::array({
    {{"id", 10}, {"gid", 1}, {"name", "общий"}, {"voice", 0}},
    {{"id", 11}, {"gid", 1}, {"name", "новости"}},
    {{"id", 12}, {"gid", 1}, {"name", "Голосовой"}, {"voice", 1}},
    {{"id", 13}, {"gid", 1}, {"name", "флаг"}, {"voice", true}},  // not an integer: a text room
    {{"id", 20}, {"gid", 2}, {"name", "lobby"}},
});

// Opens space 1 with room 11 as the current one and three bots that each cover a case: 900 mixes a
// boolean can_send with an integer can_read, 901 is paused and points at room 77, which ROOMS does
// not hold, and 902 belongs to space 2.
class BotsDialog : public DialogScreenTest {
 protected:
  // Tall enough for a full list of extra commands without scrolling.
  BotsDialog() : DialogScreenTest(6000) {}
  void SetUp() override {
    app().own_uid = 5;
    app().current_space = 1;
    app().current_room = 11;
    app().is_online = true;
    app().server_state =
        json{{"spaces", json::array({{{"id", 1}, {"name", "клуб"}, {"role", 2}, {"perms", PERMS_ALL}}})},
             {"rooms", ROOMS},
             {"bots", json::array({{{"uid", 900},
                                    {"gid", 1},
                                    {"name", "Робот"},
                                    {"rid", 10},
                                    {"active", 1},
                                    {"can_send", true},
                                    {"can_read", 1},
                                    {"command", "/help"}},
                                   {{"uid", 901}, {"gid", 1}, {"name", "Сторож"}, {"rid", 77}, {"active", 0}},
                                   {{"uid", 902}, {"gid", 2}, {"name", "Чужой"}, {"rid", 20}, {"active", 1}}})}};
    // The tests open a dialog before their first frame, so the model has to match the state
    // written above already at this point.
    app().model.rebuild(app().server_state);
  }
};

}  // namespace

// A bot counts as running only when "active" is the integer 1. The boolean true gives the paused
// label just as 0 does, and a room id that is not in the list (99) leaves a bare "#" instead of
// dropping the bot.
TEST(BotRules, ListLabelsNameTheRoomAndMarkPausedBots) {
  struct Case {
    json bot;
    const char* label;
  } cases[] = {
      {{{"name", "Робот"}, {"rid", 10}, {"active", 1}}, "Робот   ·   #общий"},
      {{{"name", "Робот"}, {"rid", 10}, {"active", 0}}, "Робот   ·   #общий   ·   на паузе"},
      {{{"name", "Робот"}, {"rid", 10}, {"active", true}}, "Робот   ·   #общий   ·   на паузе"},
      {{{"name", "Робот"}, {"rid", 99}, {"active", 1}}, "Робот   ·   #"},
  };
  for (const auto& c : cases) EXPECT_EQ(bot_list_label(c.bot, ROOMS), c.label) << c.bot.dump();
}

TEST(BotRules, TheRoomChoicesAreTheSpacesTextRoomsAndANewBotStartsInOne) {
  std::vector<std::int64_t> ids;
  for (const json& room : bot_room_choices(ROOMS, 1)) ids.push_back(room["id"]);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{10, 11, 13}));
  // A null room list, as before any state has arrived, gives no choices rather than an exception.
  EXPECT_TRUE(bot_room_choices(json(), 1).empty());

  // The open room is taken only if it is one of the choices. 11 is, so it stays; 12 is a voice
  // room, 20 lies in another space and 0 is no room, so these three fall back to the first choice,
  // 10.
  struct Case {
    std::int64_t open_room, expected;
  } cases[] = {{11, 11}, {12, 10}, {20, 10}, {0, 10}};
  // The comparison covers the whole object, so it also fixes that a new bot has no "read" key. A
  // save turns that missing key into null, as ANewBotIsSavedWithItsUntouchedSwitchesAsTheyStand
  // shows.
  for (const auto& c : cases)
    EXPECT_EQ(new_bot_editor_data(ROOMS, 1, c.open_room), (json{{"rid", c.expected}, {"send", true}, {"active", true}}))
        << c.open_room;
  EXPECT_EQ(new_bot_editor_data(ROOMS, 3, 0)["rid"], 0) << "a space without text rooms";
}

// The record's can_send and can_read become the working copy's "send" and "read". The boolean true
// turns into false here because it is not the integer 1. Keys the editor does not know, such as
// "extra", are dropped, and absent ones, such as "command", are not filled in.
TEST(BotRules, TheEditorCountsOnlyTheIntegerOneAsOn) {
  const json data = bot_editor_data({{"uid", 900},
                                     {"name", "Р"},
                                     {"rid", 10},
                                     {"active", 1},
                                     {"can_send", true},
                                     {"can_read", 1},
                                     {"welcome", "hi"},
                                     {"extra", 1}});
  EXPECT_EQ(data, (json{{"uid", 900},
                        {"name", "Р"},
                        {"rid", 10},
                        {"welcome", "hi"},
                        {"active", true},
                        {"send", false},
                        {"read", true}}));
  // Compares the chosen room with the one in the bot list: bot 900 sits in room 10, so 10 is no
  // change and 11 is one.
  const json bots = json::array({{{"uid", 900}, {"rid", 10}}});
  EXPECT_FALSE(bot_room_changes(bots, 900, 10));
  EXPECT_TRUE(bot_room_changes(bots, 900, 11));
  EXPECT_FALSE(bot_room_changes(bots, 901, 11)) << "a bot that is gone has no room to leave";
  EXPECT_EQ(bot_interface_line("https://h:1/ks"), "GET / POST   https://h:1/ks/bot/messages");
}

// Covers the path from the list to the editor: the click on a label replaces the "bots" dialog
// with "bot_edit", whose first text field and switches are already filled from that bot's record.
TEST_F(BotsDialog, TheListShowsThisSpacesBotsAndOpensTheirEditor) {
  open_dialog(app(), "bots", json::object());
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text("Робот   ·   #общий"));
  // Room 77 is unknown, so nothing follows the "#", yet the bot stays in the list and can still be
  // told apart by name.
  EXPECT_TRUE(ui_.drew_text("Сторож   ·   #   ·   на паузе"));
  EXPECT_FALSE(ui_.find_text_containing("Чужой"));
  click("Робот   ·   #общий");
  ASSERT_EQ(app().dialog_kind, "bot_edit");
  EXPECT_EQ(app().dialog_texts[0], "Робот");
  EXPECT_EQ(app().dialog_data["send"], false) << "a boolean can_send is off";
  EXPECT_EQ(app().dialog_data["read"], true);
}

// Saves right after opening, so each value in the request comes from the editor's starting data or
// from a field nobody touched.
TEST_F(BotsDialog, ANewBotIsSavedWithItsUntouchedSwitchesAsTheyStand) {
  open_dialog(app(), "bots", json::object());
  click("Добавить бота");
  ASSERT_EQ(app().dialog_kind, "bot_edit");
  // User 0 marks a bot that does not exist yet, and for it the button that changes a token is not
  // shown.
  EXPECT_FALSE(ui_.drew_text("Сменить токен"));
  click("Создать бота");
  EXPECT_EQ(app().dialog_kind, "");
  // The room is 11 because that room is open and takes text. "active" and "send" are true from the
  // starting data, while "read" is null because no switch has set it. An empty name goes out as
  // "", unlike the command, response and welcome texts, which go out as null.
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "bot_save"},
                                           {"user", 0},
                                           {"space", 1},
                                           {"room", 11},
                                           {"name", ""},
                                           {"command", nullptr},
                                           {"commands", nullptr},
                                           {"response", nullptr},
                                           {"welcome", nullptr},
                                           {"active", true},
                                           {"send", true},
                                           {"read", nullptr}}}));
}

// The note follows from comparing the working copy with the server's record on each frame, not
// from a remembered click, so going 10, 11 and back to 10 makes it vanish again.
TEST_F(BotsDialog, AnotherRoomForAnExistingBotWarnsOfTheNewTokenUntilPutBack) {
  open_dialog(app(), "bot_edit", bot_editor_data(app().server_state["bots"][0]));
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text(BOT_ROOM_CHANGE_NOTE));
  // Writes the working copy directly in place of using the room picker; the next frame has to pick
  // the change up.
  app().dialog_data["rid"] = 11;
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text(BOT_ROOM_CHANGE_NOTE));
  app().dialog_data["rid"] = 10;
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text(BOT_ROOM_CHANGE_NOTE));

  // The delete button only swaps in the confirmation, which carries the finished request under
  // "cmd" and its question under "what".
  click("Удалить бота");
  ASSERT_EQ(app().dialog_kind, "confirm");
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "bot_delete"}, {"user", 900}, {"space", 1}}));
  EXPECT_EQ(app().dialog_data["what"], BOT_DELETE_QUESTION);
  EXPECT_TRUE(t_.sent().empty()) << "nothing leaves before the confirmation";
}

// With 24 entries the list is full and the add button is not drawn. Removing one leaves 23 and
// brings it back, and adding one fills the list again.
TEST_F(BotsDialog, TheAddCommandButtonGoesAtTwentyFourAndComesBackAfterARemoval) {
  json commands = json::array();
  for (int i = 0; i < 24; ++i) commands.push_back({{"command", "/c" + std::to_string(i)}});
  open_dialog(app(), "bot_edit", json{{"uid", 900}, {"rid", 10}, {"commands", commands}});
  click("Дополнительные команды");
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("Добавить команду"));
  // Every entry has its own "x", and find_text gives the first, which belongs to "/c0". That is
  // why "/c1" heads the list after the removal.
  const DrawnText* remove = ui_.find_text("x");
  ASSERT_NE(remove, nullptr);
  ui_.click_at({remove->pos.x + 2, remove->pos.y + 2}, [&] { draw(); });
  ui_.frame([&] { draw(); });
  // The size is asserted before indexing, since non-const access past the end would add null
  // entries to the array.
  ASSERT_EQ(app().dialog_data["commands"].size(), 23u);
  EXPECT_EQ(app().dialog_data["commands"][0]["command"], "/c1");
  click("Добавить команду");
  ASSERT_EQ(app().dialog_data["commands"].size(), 24u);
  // A new entry is appended as an empty object, without a "command" key until something is typed.
  EXPECT_EQ(app().dialog_data["commands"][23], json::object());
}

TEST_F(BotsDialog, ACommandNameStopsAtTwentyEightCharacters) {
  open_dialog(app(), "bot_edit", json{{"uid", 900}, {"rid", 10}, {"commands", json::array({json::object()})}});
  click("Дополнительные команды");
  ui_.frame([&] { draw(); });
  // The name field sits left of the entry's remove button.
  const DrawnText* remove = ui_.find_text("x");
  ASSERT_NE(remove, nullptr);
  // Clicking the field gives it the keyboard focus, without which the typed text would go nowhere.
  // The offset is taken from the remove button because an empty field has no text of its own to
  // search for.
  ui_.click_at({remove->pos.x - 60, remove->pos.y + 4}, [&] { draw(); });
  // 30 two-byte characters: a byte limit would keep only 14 of them.
  ui_.type_text("жжжжжжжжжжжжжжжжжжжжжжжжжжжжжж");
  ui_.frame([&] { draw(); });
  ui_.frame([&] { draw(); });
  EXPECT_EQ(app().dialog_data["commands"][0]["command"], "жжжжжжжжжжжжжжжжжжжжжжжжжжжж");
}

TEST_F(BotsDialog, TheTokenIsCopiedButNeverDrawnAndIsWipedOnClose) {
  const std::string token = "tok-3f9a1c22d4e5b6a7980112233445566778899aabb";
  open_dialog(app(), "bot_key", json{{"t", "bot_key"}, {"token", token}});
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.find_text_containing(token));
  EXPECT_TRUE(ui_.find_text_containing("GET / POST   "));
  click("Скопировать токен");
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), token);
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, BOT_TOKEN_COPIED);
  // Repeats the check on the frame after copying, when the notice exists as well, and goes through
  // each drawn text.
  for (const DrawnText& drawn : ui_.texts()) EXPECT_EQ(drawn.text.find(token), std::string::npos) << drawn.text;

  // The copy has to be taken before close_dialog, which leaves dialog_data null. wipe_dialog_token
  // then blanks the string inside the copy, so the token does not live on in data that is still
  // held.
  json kept = app().dialog_data;  // the data as the host holds it until the close
  close_dialog(app());
  EXPECT_TRUE(app().dialog_data.is_null());
  wipe_dialog_token(kept);
  EXPECT_EQ(kept["token"], "");
}

TEST_F(BotsDialog, CopyingWithoutATokenCopiesNothingAndStillSaysSo) {
  open_dialog(app(), "bot_key", json{{"t", "bot_key"}});
  // Puts known text on the clipboard first, so the empty result proves that the button overwrote
  // it and did not just leave it alone.
  ImGui::SetClipboardText("старое");
  click("Скопировать токен");
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), "");
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, BOT_TOKEN_COPIED);
  click("Готово");
  EXPECT_EQ(app().dialog_kind, "");
}
