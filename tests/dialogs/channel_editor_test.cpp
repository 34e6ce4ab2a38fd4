// The channel editor: the switches a room record opens with, what a save
// sends, and which rows each kind of room shows.
#include "dialogs/channel_editor.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"

using nlohmann::json;

// rules_locked decides the lock whenever it is an integer, even 0; only otherwise does locked
// count. A flag is on only as the integer 1, so 2, true and the floating-point 1.0 all stay off.
TEST(ChannelEditorData, TheRecordsIntegerFlagsBecomeSwitchesWhateverKeysItHolds) {
  struct Case {
    const char* what;
    json record;
    json expected;  // private, locked, forum, stage
  } cases[] = {
      {"no private key", {{"forum", 1}}, {false, false, true, false}},
      {"rules_locked wins over locked", {{"rules_locked", 1}, {"locked", 0}}, {false, true, false, false}},
      {"an integer rules_locked of 0 wins too", {{"rules_locked", 0}, {"locked", 1}}, {false, false, false, false}},
      {"locked when rules_locked is no integer", {{"rules_locked", "1"}, {"locked", 1}}, {false, true, false, false}},
      {"only exactly 1 is on", {{"private", 2}, {"stage", true}, {"forum", 1.0}}, {false, false, false, false}},
      {"a voice stage", {{"voice", 1}, {"private", 1}, {"stage", 1}}, {true, false, false, true}},
  };
  for (const auto& c : cases) {
    // The data is const, and reading a missing key of a const json object is undefined, so
    // room_editor_data has to set all four switches whatever the record lacks.
    const json data = room_editor_data(c.record);
    EXPECT_EQ((json{data["private"], data["locked"], data["forum"], data["stage"]}), c.expected) << c.what;
  }
  EXPECT_EQ(room_editor_data({{"voice", 1}})["voice"], 1) << "voice stays the record's integer";
}

// Accepts the boolean true as well as the integer 1, because the dialog data holds either: a room
// record brings an integer and the switch for a new channel a boolean. The bot's room choices are
// stricter and treat a boolean as a text room.
TEST(ChannelEditorData, OneRuleTellsAVoiceRoom) {
  struct Case {
    json voice;
    bool is_voice;
  } cases[] = {{true, true}, {1, true}, {false, false}, {0, false}, {2, false}, {nullptr, false}, {"1", false}};
  for (const auto& c : cases) EXPECT_EQ(is_voice_room_data({{"voice", c.voice}}), c.is_voice) << c.voice.dump();
}

namespace {
class ChannelEditor : public DialogScreenTest {
 protected:
  void SetUp() override { own_the_open_space(); }
};
}  // namespace

// Goes from a record to the request without touching a switch: "forum" is on from the integer 1,
// and the missing "private" is sent as false, not null, because the record's conversion filled it
// in.
TEST_F(ChannelEditor, ARecordWithForumAndNoPrivateSavesTheForumOn) {
  open_dialog(app(), "rename", json{{"id", 10}, {"gid", 1}, {"name", "общий"}, {"voice", 0}, {"forum", 1}});
  click("Сохранить");
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "rename");
  EXPECT_EQ(sent[0]["room"], 10);
  EXPECT_EQ(sent[0]["name"], "общий");
  EXPECT_EQ(sent[0]["forum"], true);
  EXPECT_EQ(sent[0]["private"], false);
  // A JSON false does not compare equal to the number 0, so this fails if the value was converted
  // on the way.
  EXPECT_EQ(sent[0]["voice"], 0) << "the record's integer, not a boolean";
  EXPECT_EQ(app().dialog_kind, "");
}

// A new channel has no record behind it. "voice", "forum" and "stage" are sent as plain false,
// while "private", "locked", "slow", "capacity" and "category" stay null until someone sets them.
// Room 0 stands for a channel not yet created.
TEST_F(ChannelEditor, AnUntouchedTextChannelSendsNullsForWhatNobodySet) {
  open_dialog(app(), "channel", json{{"voice", false}});
  click("Сохранить");
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "channel"},
                                           {"space", 1},
                                           {"room", 0},
                                           {"name", ""},
                                           {"topic", ""},
                                           {"voice", false},
                                           {"private", nullptr},
                                           {"locked", nullptr},
                                           {"forum", false},
                                           {"stage", false},
                                           {"slow", nullptr},
                                           {"capacity", nullptr},
                                           {"category", nullptr}}}));
}

// A forum exists only for text channels. Its switch is on when the channel becomes a voice one and
// its row disappears, so the save has to send false itself; the user can no longer see the switch
// to turn it off.
TEST_F(ChannelEditor, TheVoiceSwitchSwapsTheRowsAndAForumTurnedOnBeforeIsSentOff) {
  open_dialog(app(), "channel", json{{"voice", false}});
  click("Форум с отдельными темами");
  EXPECT_EQ(app().dialog_data["forum"], true);
  click("Голосовой канал");
  // Draws once more after the click, so the checks read rows laid out with the voice switch
  // already on.
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("Форум с отдельными темами"));
  EXPECT_FALSE(ui_.drew_text("Только администрация может писать"));
  EXPECT_FALSE(ui_.drew_text("Пауза между сообщениями, с"));
  EXPECT_TRUE(ui_.drew_text("Сцена с очередью выступающих"));
  EXPECT_TRUE(ui_.drew_text("Лимит мест · 0 без лимита"));
  click("Сохранить");
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["forum"], false);
  EXPECT_EQ(sent[0]["voice"], true);
}

// The space keeps role 2 in both halves and only "perms" changes, so the link to the rules depends
// on the permission bits and not on the role.
TEST_F(ChannelEditor, TheRulesLinkNeedsTheManageRolesRightAndTheDeletionAsksFirst) {
  app().server_state["spaces"][0]["perms"] = 0x4000FF | 0x400;  // manage channels, not roles
  open_dialog(app(), "rename", json{{"id", 10}, {"name", "общий"}, {"voice", 0}});
  app().model.rebuild(app().server_state);
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("Права ролей и участников"));
  click("Удалить канал");
  // The first click only opens the confirmation; the request waits in its "cmd".
  EXPECT_TRUE(t_.sent().empty());
  EXPECT_EQ(app().dialog_kind, "confirm");
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "drop_room"}, {"space", 1}, {"room", 10}}));
  EXPECT_EQ(app().dialog_data["what"], DROP_ROOM_QUESTION);

  app().server_state["spaces"][0]["perms"] = 0xFFFFFF;
  app().model.rebuild(app().server_state);
  open_dialog(app(), "rename", json{{"id", 10}, {"name", "общий"}, {"voice", 0}});
  click("Права ролей и участников");
  EXPECT_EQ(app().dialog_kind, "rules");
  // The rules dialog receives nothing but the room's id; name and voice are not carried over.
  EXPECT_EQ(app().dialog_data, (json{{"id", 10}}));
}
