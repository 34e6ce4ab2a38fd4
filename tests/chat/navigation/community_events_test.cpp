// The calendar and the event editor: cards by time and rights, attendance,
// the jump to the event's room, and the strict date of a saved event.
#include "chat/navigation/community_events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/scoped_time_zone.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {

// 15.06.2026 21:40 in Berlin.
constexpr std::int64_t NOW = 1781552400;

// Puts the user in room 10 of space 1 with the clock fixed at NOW, so every card text and date can
// be compared literally. Tests fill the empty calendar themselves and rebuild the model before
// they draw.
class CommunityEvents : public DialogScreenTest {
 protected:
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    app().unix_clock = [] { return NOW; };
    app().server_state =
        json{{"spaces", json::array({{{"id", 1}, {"name", "клуб"}, {"perms", PERMS_DEFAULT | PERM_EVENTS}}})},
             {"rooms", json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}},
                                    {{"id", 11}, {"gid", 1}, {"name", "голос"}, {"voice", 1}},
                                    {{"id", 20}, {"gid", 2}, {"name", "чужой"}}})},
             {"calendar", json::array()}};
    app().model.rebuild(app().server_state);
  }
  // Draws a frame first, so the answer reflects the state as it is now. Null means the text was
  // not drawn. Later ui_.find_text calls can look at the same frame without drawing again.
  const DrawnText* find(const char* text) {
    ui_.frame([&] { draw(); });
    return ui_.find_text(text);
  }

  // The expected texts and instants are Berlin local time, so the zone is set for the life of the
  // fixture, whatever the machine uses.
  ScopedTimeZone berlin_{"Europe/Berlin"};
};

// Fields in extra replace the defaults of the same name, so {{"gid", 2}} moves an event to another
// space and {{"going", 1}} marks it as attended.
json event(std::int64_t id, std::int64_t at, std::int64_t minutes, json extra = json::object()) {
  json e{{"id", id}, {"gid", 1},           {"rid", 10},  {"name", "Вечер игр"}, {"topic", "настолки"},
         {"at", at}, {"minutes", minutes}, {"going", 0}, {"total", 3}};
  e.update(extra);
  return e;
}

}  // namespace

TEST_F(CommunityEvents, CardsShowWhatRunsAndDropWhatEnded) {
  // Event 1 runs from 21:30 to 22:30 and is on. Event 2 ran from 20:39 to 21:39 and ended a minute
  // ago. Event 4 is still ahead but belongs to space 2.
  app().server_state["calendar"] = json::array({event(1, NOW - 600, 60), event(2, NOW - 61 * 60, 60),
                                                event(3, NOW + 3600, 30), event(4, NOW + 60, 30, {{"gid", 2}})});
  app().model.rebuild(app().server_state);
  open_dialog(app(), "calendar", json::object());
  ui_.frame([&] { draw(); });
  const DrawnText* running = ui_.find_text("15.06  21:30    ·    60 мин   ·   В эфире");
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->color, COLOR_GREEN);
  EXPECT_TRUE(ui_.drew_text("15.06  22:40    ·    30 мин   ·   Запланировано"));
  EXPECT_TRUE(ui_.drew_text("общий   ·   Идут 3"));
  EXPECT_FALSE(ui_.find_text_containing("20:39")) << "the event that ended is listed";
  // All four events share one name, so the count would reveal a card for the ended event or for
  // the one of the other space.
  int cards = 0;
  for (const auto& text : ui_.texts()) cards += text.text == "Вечер игр";
  EXPECT_EQ(cards, 2);
  EXPECT_TRUE(ui_.drew_text(EVENTS_FOOTNOTE));
}

TEST_F(CommunityEvents, AttendanceSendsTheOppositeAndKeepsTheLabelUntilTheServiceAnswers) {
  app().server_state["calendar"] = json::array({event(3, NOW + 3600, 30, {{"going", 1}})});
  app().model.rebuild(app().server_state);
  open_dialog(app(), "calendar", json::object());
  ui_.frame([&] { draw(); });
  // The buttons are the toolkit's own: find them by the line above them.
  const DrawnText* room_line = ui_.find_text("общий   ·   Идут 3");
  ASSERT_NE(room_line, nullptr);
  // The click lands 30 pixels below the room line, where the attendance button sits; a change in
  // the card's layout has to be followed here.
  ui_.click_at({room_line->pos.x + 10, room_line->pos.y + 30}, [&] { draw(); });
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The state stores going as 1, but the request carries a JSON boolean with the opposite value.
  EXPECT_EQ(sent[0], (json{{"t", "attend"}, {"space", 1}, {"id", 3}, {"going", false}}));
}

TEST_F(CommunityEvents, WithoutTheEventsRightNeitherPlanningNorEditingShows) {
  app().server_state["calendar"] = json::array({event(3, NOW + 3600, 30)});
  app().model.rebuild(app().server_state);
  open_dialog(app(), "calendar", json::object());
  EXPECT_NE(find("Запланировать событие"), nullptr);
  EXPECT_NE(ui_.find_text("settings"), nullptr);
  // The same event stays in the calendar, so the button and the gear vanish because of the right
  // alone.
  app().server_state["spaces"][0]["perms"] = PERMS_DEFAULT;
  app().model.rebuild(app().server_state);
  EXPECT_EQ(find("Запланировать событие"), nullptr);
  EXPECT_EQ(ui_.find_text("settings"), nullptr);
  app().server_state["calendar"] = json::array();
  app().model.rebuild(app().server_state);
  EXPECT_NE(find(NO_EVENTS_TEXT), nullptr);
}

TEST_F(CommunityEvents, PlanningStartsAnHourFromNowInTheOpenRoom) {
  // 21:40 plus 3600 seconds gives 22:40 local time, and the length starts at 60 minutes.
  EXPECT_EQ(new_event_draft(10, NOW), (json{{"rid", 10}, {"date", "15.06.2026 22:40"}, {"minutes", 60}}));
  open_dialog(app(), "calendar", json::object());
  click("Запланировать событие");
  EXPECT_EQ(app().dialog_kind, "event_edit");
  EXPECT_EQ(app().dialog_data["date"], "15.06.2026 22:40");
}

TEST_F(CommunityEvents, SaveSendsTheInstantOfTheTypedLocalTime) {
  // Clocks go back on this night and 02:30 occurs twice. The expected instant is 00:30 UTC, the
  // first of the two, still in summer time. Without an id in the data the request carries a null
  // id.
  const json data{{"rid", 11}, {"date", "25.10.2026 02:30"}, {"minutes", 90}};
  EXPECT_EQ(event_save_request(1, data, "Игры", ""), (json{{"t", "event_save"},
                                                           {"space", 1},
                                                           {"room", 11},
                                                           {"id", nullptr},
                                                           {"name", "Игры"},
                                                           {"topic", ""},
                                                           {"at", 1792888200},
                                                           {"minutes", 90}}));
  // The third date is a real day, but 02:30 is skipped when clocks go forward that night, so no
  // instant matches it. The fourth lacks the time of day.
  for (const char* bad : {"31.02.2026 12:00", "10.13.2026 12:00", "29.03.2026 02:30", "10.05.2026", ""})
    EXPECT_FALSE(event_save_request(1, json{{"date", bad}}, "", "")) << bad;
  EXPECT_FALSE(event_save_request(1, json::object(), "", ""));
}

TEST_F(CommunityEvents, AnImpossibleDateKeepsTheEditorOpenWithTheNotice) {
  open_dialog(app(), "event_edit", json{{"rid", 10}, {"date", "31.02.2026 12:00"}, {"minutes", 60}});
  click("Сохранить событие");
  EXPECT_EQ(app().dialog_kind, "event_edit");
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, EVENT_DATE_NOTICE);
  EXPECT_TRUE(t_.sent().empty());
  // The editor is still open, so correcting the date is enough to save: 19:00 in Berlin is 17:00
  // UTC, the instant expected below.
  app().dialog_data["date"] = "16.06.2026 19:00";
  app().dialog_data["minutes"] = 3;  // below the slider's range
  click("Сохранить событие");
  EXPECT_EQ(app().dialog_kind, "");
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["at"], 1781629200);
  // The length is raised to 5 on saving instead of being refused.
  EXPECT_EQ(sent[0]["minutes"], 5);
}

TEST_F(CommunityEvents, OnlyAnExistingEventCanBeCancelledAndThatAsksFirst) {
  open_dialog(app(), "event_edit", json{{"rid", 10}, {"date", "16.06.2026 19:00"}, {"minutes", 60}});
  EXPECT_EQ(find("Отменить событие"), nullptr);
  open_dialog(app(), "event_edit", json{{"id", 9}, {"rid", 10}, {"date", "16.06.2026 19:00"}, {"minutes", 60}});
  click("Отменить событие");
  ASSERT_EQ(app().dialog_kind, "confirm");
  // The click only stores the request in the confirm dialog, to be sent once the user agrees.
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "event_drop"}, {"id", 9}, {"space", 1}}));
  EXPECT_EQ(app().dialog_data["what"], EVENT_DROP_QUESTION);
}

TEST_F(CommunityEvents, TheCardsEditorGetsTheEventWithItsLocalDate) {
  app().server_state["calendar"] = json::array({event(3, NOW + 3600, 30)});
  app().model.rebuild(app().server_state);
  open_dialog(app(), "calendar", json::object());
  ui_.frame([&] { draw(); });
  const DrawnText* gear = ui_.find_text("settings");
  ASSERT_NE(gear, nullptr);
  ui_.click_at({gear->pos.x + 2, gear->pos.y + 2}, [&] { draw(); });
  ASSERT_EQ(app().dialog_kind, "event_edit");
  // The card turns the event's instant back into the text form the editor parses: NOW + 3600
  // becomes 22:40. The two dialog texts are the name first, then the topic.
  EXPECT_EQ(app().dialog_data["date"], "15.06.2026 22:40");
  EXPECT_EQ(app().dialog_texts[0], "Вечер игр");
  EXPECT_EQ(app().dialog_texts[1], "настолки");
}

TEST_F(CommunityEvents, GoingToTheRoomOpensItOrSaysItIsGone) {
  open_dialog(app(), "calendar", json::object());
  go_to_event_room(app(), 99);
  EXPECT_EQ(app().dialog_kind, "");
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, ROOM_UNAVAILABLE_NOTICE);
  EXPECT_EQ(app().current_room, 10);
  open_dialog(app(), "calendar", json::object());
  // Room 10 was open all along, so the current room is cleared first; otherwise the last check
  // would hold even if nothing had been opened.
  app().current_room = 0;
  go_to_event_room(app(), 10);
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(app().current_room, 10);
}
