/*
 * Checks the sidebar at two levels. The SideBarRules tests build a small StateModel from inline
 * JSON and call the planning functions directly: section_rooms picks the rooms of one space and
 * section, and plan_section_rows turns them into rows. The SideBar tests draw the real sidebar
 * into a headless frame, click on drawn text, then read the app state and the queued requests. Raw
 * server state reaches the drawing only through model.rebuild, so a test that edits it must
 * rebuild before the next frame.
 */
#include "chat/navigation/channel_sidebar.h"

#include <gtest/gtest.h>

#include "navigation_test_state.h"
#include "base/json_access.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// Flattens rows to strings so that order and headings compare in one go: a heading becomes
// "[TEXT]", a room its plain name. row.room is read only for rows that are not headings.
std::vector<std::string> shown(const std::vector<SectionRow>& rows) {
  std::vector<std::string> out;
  for (const SectionRow& row : rows)
    out.push_back(row.heading ? "[" + row.category + "]" : row.room->name);
  return out;
}

class SideBar : public ::testing::Test {
 protected:
  void SetUp() override { load_navigation_state(*t.app); }
  // Reading t.sent() also empties it, so whatever was queued before the space was opened cannot
  // leak into a test's later expectations.
  void open(std::int64_t space) {
    t.app->current_space = space;
    t.sent();
  }
  // Looks the space up anew for every frame, because a click may have changed current_space. The
  // null check covers an id with no space behind it, which then counts as not direct.
  void draw() {
    const ModelSpace* space = t.app->model.space(t.app->current_space);
    const bool direct = space && space->is_conversation();
    draw_side_bar(*t.app, direct, space);
  }
  std::vector<std::string> sent_types() {
    std::vector<std::string> out;
    for (const json& r : t.sent()) out.push_back(r.value("t", ""));
    return out;
  }
  ScreenTestApp t;
  HeadlessFrame ui{HeadlessFrame::Options{ImVec2(230, 800)}};
};
StateModel rooms_model(const json& rooms) {
  StateModel model;
  model.rebuild(json{{"rooms", rooms}});
  return model;
}
}  // namespace

// Byte order: "B" comes before "a", and "B" and "b" are different categories
// even though both headings read "B".
TEST(SideBarRules, RoomsWithoutACategoryComeFirstAndTiesKeepServerOrder) {
  // Room 4 belongs to another space and room 6 to the voice section, so neither may appear among
  // the text rows. Room 7 has a number as its category, which reads as no category and puts
  // "none2" beside "none1".
  const json rooms = json::parse(R"([
    {"id":1,"gid":5,"name":"b1","category":"b"},
    {"id":2,"gid":5,"name":"none1"},
    {"id":3,"gid":5,"name":"a1","category":"a"},
    {"id":4,"gid":9,"name":"other space","category":""},
    {"id":5,"gid":5,"name":"b2","category":"b"},
    {"id":6,"gid":5,"name":"voice","voice":1},
    {"id":7,"gid":5,"name":"none2","category":7},
    {"id":8,"gid":5,"name":"Upper","category":"B"}])");
  const StateModel model = rooms_model(rooms);
  const RoomRefs text = section_rooms(model, 5, 0);
  // The input holds a pointer to the room list, so the list must outlive the call. The last two
  // values are the selected room and the room of the current call; 0 matches none of these rooms.
  SectionRoomsInput input{&text, true, 0, 0};
  EXPECT_EQ(shown(plan_section_rows(input)),
            (std::vector<std::string>{"none1", "none2", "[B]", "Upper", "[A]", "a1", "[B]", "b1", "b2"}));
  const RoomRefs voice = section_rooms(model, 5, 1);
  ASSERT_EQ(voice.size(), 1u);
}

TEST(SideBarRules, ACollapsedSectionKeepsOnlySelectedUnreadAndCallRoomsWithoutHeadings) {
  const json rooms = json::parse(R"([
    {"id":1,"gid":5,"name":"read","category":"x"},
    {"id":2,"gid":5,"name":"unread","latest":3,"seen":2,"category":"x"},
    {"id":3,"gid":5,"name":"current","category":"y"},
    {"id":4,"gid":5,"name":"call"}])");
  const StateModel model = rooms_model(rooms);
  const RoomRefs list = section_rooms(model, 5, 0);
  // With room 3 selected and room 4 in a call, room 2 stays because latest 3 is greater than seen
  // 2. Room 1 meets none of the three conditions and is dropped.
  SectionRoomsInput input{&list, false, 3, 4};
  const auto rows = plan_section_rows(input);
  EXPECT_EQ(shown(rows), (std::vector<std::string>{"call", "unread", "current"}));
  EXPECT_FALSE(rows[0].emphasized);  // the call's room shows without emphasis
  EXPECT_TRUE(rows[1].unread);
  EXPECT_TRUE(rows[2].selected);
  input.expanded = true;
  EXPECT_EQ(shown(plan_section_rows(input)),
            (std::vector<std::string>{"call", "[X]", "read", "unread", "[Y]", "current"}));
}

TEST(SideBarRules, RoomIconsFollowTheFirstMatchingRule) {
  struct Case {
    json room;
    bool voice;
    const char* icon;
  };
  // Several cases set two flags at once to pin the precedence: private wins over stage, and stage
  // over forum. A locked room depends on the voice argument, giving "volume-2" with it and
  // "megaphone" without.
  const Case cases[] = {
      {{{"private", 1}, {"stage", 1}}, true, "lock"}, {{{"stage", 1}, {"forum", 1}}, true, "podcast"},
      {{{"forum", 1}}, false, "messages-square"},     {{{"locked", 1}}, true, "volume-2"},
      {{{"locked", 1}}, false, "megaphone"},          {{{"private", true}}, false, "hash"},  // a boolean is not 1
  };
  for (const Case& c : cases) {
    // The case is const, so a copy takes the id that model.room(1) needs to find it.
    json room = c.room;
    room["id"] = 1;
    const StateModel model = rooms_model(json::array({room}));
    EXPECT_STREQ(room_icon(*model.room(1), c.voice), c.icon) << c.room.dump();
  }
}

TEST(SideBarRules, EventsCountOnlyThisSpacesEventsThatHaveNotEnded) {
  const std::int64_t now = 2'000'000;
  // The first event ends at now - 600 + 1800 = now + 1200 and counts. The second ends at exactly
  // now, and an end equal to now is already over. With the third still to come and the fourth in
  // space 6, two remain.
  const json calendar = {{{"gid", 5}, {"at", now - 600}, {"minutes", 30}},   // running
                         {{"gid", 5}, {"at", now - 3600}, {"minutes", 60}},  // just ended
                         {{"gid", 5}, {"at", now + 60}, {"minutes", 5}},
                         {{"gid", 6}, {"at", now + 60}, {"minutes", 5}}};
  StateModel model;
  model.rebuild(json{{"calendar", calendar}});
  EXPECT_EQ(coming_event_count(model, 5, now), 2u);
}

TEST(SideBarRules, ClickingASharerSwapsThemWithTheWatchedStream) {
  std::int64_t watched = 4;
  std::vector<std::int64_t> extras{7, 9};
  EXPECT_TRUE(take_watched_stream(9, 1, watched, extras));
  // The stream watched before takes the slot of the clicked one: 9 leaves the second place of {7,
  // 9} and 4 moves into it, so the order of the others holds.
  EXPECT_EQ(watched, 9);
  EXPECT_EQ(extras, (std::vector<std::int64_t>{7, 4}));
  EXPECT_FALSE(take_watched_stream(9, 1, watched, extras));  // already watched
  EXPECT_FALSE(take_watched_stream(1, 1, watched, extras));  // oneself
  // User 3 is not among the extras, so there is no slot to trade: the call succeeds, but the list
  // stays as it was and 9 is not added to it.
  EXPECT_TRUE(take_watched_stream(3, 1, watched, extras));
  EXPECT_EQ(extras, (std::vector<std::int64_t>{7, 4}));
}

TEST_F(SideBar, ClickingAVoiceRoomJoinsItWithTheConnectRight) {
  open(5);
  // A frame has to be drawn before the click, since the point to click is taken from text that is
  // already on screen.
  ui.frame([&] { draw(); });
  ui.click_at(point_on_text(ui, "Голос"), [&] { draw(); });
  bool joined = false;
  // Looks for the join among all requests instead of comparing the whole list, so other requests
  // sent by the same click do not matter.
  for (const json& r : t.sent())
    if (r["t"] == "voice" && r["room"] == 12) joined = true;
  EXPECT_TRUE(joined);
}

TEST_F(SideBar, AVoiceRoomWithoutTheConnectRightSendsNoJoin) {
  open(5);
  ui.frame([&] { draw(); });
  ui.click_at(point_on_text(ui, "Закрытый"), [&] { draw(); });
  EXPECT_TRUE(t.sent().empty());
  ASSERT_TRUE(t.app->notice.has_value());
  EXPECT_EQ(t.app->notice->text, "Подключение к этому каналу запрещено");
}

TEST_F(SideBar, ClickingATextRoomOpensItAndTheVoiceRoomListsItsPeople) {
  open(5);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("ТЕКСТОВЫЕ КАНАЛЫ"));
  EXPECT_TRUE(ui.drew_text("ГОЛОСОВЫЕ КАНАЛЫ"));
  EXPECT_TRUE(ui.drew_text("Аня"));                 // in voice room 12
  EXPECT_TRUE(ui.drew_text("B"));                   // the category heading of "флуд"
  EXPECT_FALSE(ui.drew_text("Пригласить друзей"));  // no invite right by default
  ui.click_at(point_on_text(ui, "флуд"), [&] { draw(); });
  EXPECT_EQ(t.app->current_room, 11);
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"history", "read"}));
}

TEST_F(SideBar, CollapsingTheTextSectionHidesReadRoomsOfThatSpaceOnly) {
  open(5);
  ui.frame([&] { draw(); });
  ui.click_at(point_on_text(ui, "ТЕКСТОВЫЕ КАНАЛЫ"), [&] { draw(); });
  // The click changes the collapsed state; another frame is drawn so that the checks see the
  // section in its new form.
  ui.frame([&] { draw(); });
  EXPECT_FALSE(ui.drew_text("общий"));
  EXPECT_TRUE(ui.drew_text("флуд"));  // unread
  EXPECT_FALSE(ui.drew_text("B"));    // no headings while collapsed
  // Collapsing is remembered per space: the text section of space 7 is still expanded and lists
  // its room.
  open(7);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("лобби"));
}

TEST_F(SideBar, HomeModeListsConversationsAndAsksForSavedMessages) {
  open(0);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Друзья"));
  EXPECT_TRUE(ui.drew_text("Аня"));     // the direct conversation shows the person
  EXPECT_TRUE(ui.drew_text("Беседа"));  // the group shows its own name
  EXPECT_FALSE(ui.drew_text("клуб"));
  ui.click_at(point_on_text(ui, "Сохранённые"), [&] { draw(); });
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"saved"}));
  ui.click_at(point_on_text(ui, "Беседа"), [&] { draw(); });
  EXPECT_EQ(t.app->current_space, 8);
}

TEST_F(SideBar, TheInviteEntryAndPlusButtonsNeedTheirRights) {
  // The rights go into the raw state of the first space, which has to be the space opened below,
  // and take effect through the rebuild.
  t.app->server_state["spaces"][0]["perms"] = 0x2000 | 0x400 | 0xFF;
  t.app->model.rebuild(t.app->server_state);
  open(5);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Пригласить друзей"));
  ui.click_at(point_on_text(ui, "Пригласить друзей"), [&] { draw(); });
  EXPECT_EQ(t.app->dialog_kind, "invite");
}

// A category named like its section ("Текстовые каналы" over text rooms) is
// the section itself: no second heading of the same words.
TEST(SideBarRules, ACategoryNamedLikeItsSectionGetsNoHeadingOfItsOwn) {
  // Rooms 2 and 4 name the text section in different case and both count as having no category.
  // They therefore join room 3 ahead of "[ИГРЫ]", in server order 2, 3, 4.
  const json rooms = json::parse(R"([
    {"id":1,"gid":5,"name":"игры","category":"Игры"},
    {"id":2,"gid":5,"name":"общий","category":"Текстовые каналы"},
    {"id":3,"gid":5,"name":"без категории"},
    {"id":4,"gid":5,"name":"новости","category":"ТЕКСТОВЫЕ КАНАЛЫ"},
    {"id":5,"gid":5,"name":"Голосовой","voice":1,"category":"Голосовые каналы"},
    {"id":6,"gid":5,"name":"Эфир","voice":1,"category":"Текстовые каналы"}])");
  const StateModel model = rooms_model(rooms);
  const RoomRefs text = section_rooms(model, 5, 0);
  SectionRoomsInput input{&text, true, 0, 0};
  EXPECT_EQ(shown(plan_section_rows(input)),
            (std::vector<std::string>{"общий", "без категории", "новости", "[ИГРЫ]", "игры"}));
  const RoomRefs voice = section_rooms(model, 5, 1);
  // The list and the section number must change together, because the section decides which title
  // is swallowed. For section 1 that is the voice title, so the text title gets a heading here.
  input.rooms = &voice;
  input.section = 1;
  EXPECT_EQ(shown(plan_section_rows(input)),
            (std::vector<std::string>{"Голосовой", "[ТЕКСТОВЫЕ КАНАЛЫ]", "Эфир"}))
      << "the other section's name is a category like any other";
}

TEST_F(SideBar, EachSectionTitleIsDrawnOnceWhenItsRoomsCarryItAsTheirCategory) {
  json& rooms = t.app->server_state["rooms"];
  for (json& room : rooms)
    if (json_i64(room, "gid") == 5) room["category"] = json_i64(room, "voice") == 1 ? "Голосовые каналы" : "Текстовые каналы";
  t.app->model.rebuild(t.app->server_state);
  open(5);
  ui.frame([&] { draw(); });
  for (const char* title : {TEXT_SECTION_TITLE, VOICE_SECTION_TITLE}) {
    int drawn = 0;
    // Counts exact matches, since drew_text would pass just as well with the title drawn twice.
    // Headings are upper-cased, so a repeated one would read the same as the title.
    for (const DrawnText& text : ui.texts()) drawn += text.text == title;
    EXPECT_EQ(drawn, 1) << title;
  }
}
