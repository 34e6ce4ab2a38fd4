// The administration dialogs drawn in real toolkit frames over a real record:
// what each shows for the user's rank and rights and what its buttons queue.
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "base/json_access.h"
#include "dialogs/dialog_layer.h"
#include "net/protocol.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
// The width for each dialog except the settings page; see width().
constexpr float WIDTH = 420;
// The settings page is wider.
constexpr float PAGE_WIDTH = 812;

// A test sets the user's standing with set_state, opens a dialog with show, clicks drawn texts and
// compares what sent() returns. sent() empties the queue as it is read, so each check sees just
// the requests since the one before. Clicks and frames draw whatever dialog_kind names at that
// moment, which lets a test follow a button from one dialog into the next.
class ServerDialogs : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 1;
    app->current_space = 5;
  }
  // The state with the user's space record `space` (its "id" is added).
  void set_state(Json space, Json extra = Json::object()) {
    // The record holds the user's own role, position and rights in the space, so those few fields
    // decide which rows and buttons appear.
    space["id"] = 5;
    Json state = {{"spaces", Json::array({space})},
                  {"rooms", Json::array({{{"id", 10}, {"gid", 5}, {"name", "общий"}}})},
                  {"people", Json::array({{{"id", 1}, {"name", "Я"}}, {{"id", 2}, {"name", "Аня"}}})},
                  {"members", Json::array({{{"gid", 5}, {"uid", 1}}, {{"gid", 5}, {"uid", 2}}})}};
    // An extra key replaces the default one as a whole and is not merged: passing "rooms" removes
    // room 10 unless it is listed again.
    for (auto& [key, value] : extra.items()) state[key] = value;
    app->server_state = state;
    app->model.rebuild(app->server_state);
  }
  void draw() {
    ui.frame([&] {
      // The kind is looked at inside the frame because a click may just have closed the dialog,
      // and then there is nothing to draw.
      if (!app->dialog_kind.empty()) draw_dialog(*app, app->dialog_kind, width(), 842);
    });
  }
  // Cards and columns take their height from the frame before, so a page
  // settles over a few frames.
  void show(std::string_view kind, Json data) {
    open_dialog(*app, kind, std::move(data));
    for (int i = 0; i < 4; ++i) draw();
  }
  // Clicks the middle of the drawn text, which must be on screen.
  void click_text(std::string_view text) {
    // The ASSERT leaves this helper but not the test that called it, so after a missing text the
    // test runs on with the failure recorded.
    const DrawnText* found = ui.find_text(text);
    ASSERT_NE(found, nullptr) << "\"" << text << "\" is not drawn";
    // A copy of the position, slightly inside the text, since new frames free the drawn texts.
    const ImVec2 at(found->pos.x + 4, found->pos.y + 6);
    ui.click_at(at, [&] {
      if (!app->dialog_kind.empty()) draw_dialog(*app, app->dialog_kind, width(), 842);
    });
  }
  // Asked again for each frame, so leaving the settings page for another dialog also changes the
  // width.
  float width() const { return app->dialog_kind == "space" ? PAGE_WIDTH : WIDTH; }
  HeadlessFrame ui;
};

TEST_F(ServerDialogs, AnOwnerWithoutPermsGrantsInvitesToANewOpenRole) {
  // No "perms" in the record: the owner's rights are all rights, so every
  // choice of the grid can be pressed.
  set_state({{"role", 2}, {"position", 2000}});
  show("roles", Json::object());
  click_text("Создать роль");
  ASSERT_EQ(app->dialog_kind, "role_edit");
  // A new role has no id yet and starts with priority 1 and colour 3.
  EXPECT_EQ(app->dialog_data, (Json{{"priority", 1}, {"color", 3}}));
  app->dialog_texts[0] = "Куратор";
  draw();
  click_text("Сервер");
  // One more frame, so that the rows of the section just chosen are the ones searched.
  draw();
  const DrawnText* invites = ui.find_text("Приглашения");
  ASSERT_NE(invites, nullptr);
  EXPECT_EQ(invites->color, TEXT_NORMAL) << "the row is enabled";
  // The first choice of the row beside its label is "Да".
  const DrawnText* yes = nullptr;
  // "Да" occurs in each row of the grid, so the right one is picked by height: less than 8 away
  // from the label.
  for (const DrawnText& t : ui.texts())
    if (t.text == "Да" && std::abs(t.pos.y - invites->pos.y) < 8) yes = &t;
  ASSERT_NE(yes, nullptr);
  ui.click_at(ImVec2(yes->pos.x + 3, yes->pos.y + 5), [&] { draw_dialog(*app, app->dialog_kind, width(), 842); });
  EXPECT_EQ(app->dialog_data["grant_mask"], PERM_INVITES);
  draw();
  // The counts cover 24 rights: one is now granted, none is denied and 23 are left at their
  // default.
  EXPECT_TRUE(ui.drew_text("Разрешено 1   ·   запрещено 0   ·   по умолчанию 23"));
  click_text("Сохранить роль");
  const std::vector<Json> sent_now = sent();
  ASSERT_EQ(sent_now.size(), 1u);
  // Role id 0 asks for a new role. The masks go out as numbers even where nothing was denied.
  EXPECT_EQ(sent_now[0], (Json{{"t", "role_save"},
                               {"space", 5},
                               {"role_id", 0},
                               {"name", "Куратор"},
                               {"color", 3},
                               {"priority", 1},
                               {"open", nullptr},
                               {"auto", nullptr},
                               {"hoist", nullptr},
                               {"grant", PERM_INVITES},
                               {"deny", 0}}))
      << "untouched switches go out as null";
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(ServerDialogs, TheSavedPriorityIsKeptBelowTheUsersRank) {
  // Position 5 caps the priority at 4, one below the user's own rank, so the stored 40 is lowered
  // on saving.
  set_state({{"position", 5}, {"perms", PERMS_DEFAULT | PERM_MANAGE_ROLES}});
  show("role_edit", Json{{"id", 7}, {"priority", 40}, {"open", true}, {"auto", false}, {"hoist", true}});
  EXPECT_FALSE(ui.drew_text("Любой участник может выбрать эту роль")) << "only the owner opens roles";
  click_text("Сохранить роль");
  const std::vector<Json> out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["priority"], 4);
  EXPECT_EQ(out[0]["role_id"], 7);
  // The switch is hidden from this user, yet its value must still be sent, or saving would change
  // whether the role is open.
  EXPECT_EQ(out[0]["open"], true) << "flags as they stand";
  EXPECT_EQ(out[0]["hoist"], true);
}

TEST_F(ServerDialogs, RightsTheEditorLacksAreDimAndCannotBeChanged) {
  // The user may manage roles but not remove members, and can hand out just the rights they hold.
  // That is why one row is dim and the other is not.
  set_state({{"position", 1000}, {"perms", PERMS_DEFAULT | PERM_MANAGE_ROLES}});
  // "tab" opens the editor directly on the section with these two rows.
  show("role_edit", Json{{"priority", 3}, {"tab", 2}});
  const DrawnText* kick = ui.find_text("Исключение участников");
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->color, rgb(0x898BA1));
  const DrawnText* roles = ui.find_text("Управление ролями");
  ASSERT_NE(roles, nullptr);
  EXPECT_EQ(roles->color, TEXT_NORMAL);
  const DrawnText* no = nullptr;
  for (const DrawnText& t : ui.texts())
    if (t.text == "Нет" && std::abs(t.pos.y - kick->pos.y) < 8) no = &t;
  ASSERT_NE(no, nullptr);
  // The click lands on the choice itself, so the unchanged masks below show that the row is really
  // disabled and not merely dim.
  ui.click_at(ImVec2(no->pos.x + 3, no->pos.y + 5), [&] { draw_dialog(*app, app->dialog_kind, width(), 842); });
  EXPECT_EQ(app->dialog_data["deny_mask"], 0) << "a disabled choice changes nothing";
  EXPECT_EQ(app->dialog_data["grant_mask"], 0) << "the masks are written every frame";
}

TEST_F(ServerDialogs, TheRoleListMarksRolesAboveTheUserAndDeletesThroughAConfirmation) {
  // Role 1 has the same priority as the user's position, which already counts as above. Role 2 is
  // far lower but grants a right the user lacks, so it is out of reach too. Role 3 can be edited,
  // and role 4 belongs to another space.
  set_state(
      {{"position", 1000}, {"perms", PERMS_ALL & ~PERM_MANAGE_SERVER}},
      {{"roles",
        Json::array({{{"id", 1}, {"gid", 5}, {"name", "Старшие"}, {"priority", 1000}},
                     {{"id", 2}, {"gid", 5}, {"name", "Сервер"}, {"priority", 10}, {"grant_mask", PERM_MANAGE_SERVER}},
                     {{"id", 3}, {"gid", 5}, {"name", "Гости"}, {"priority", 4}, {"hoist", 1}},
                     {{"id", 4}, {"gid", 6}, {"name", "Чужая"}, {"priority", 1}}})},
       {"badges", Json::array({{{"gid", 5}, {"uid", 2}, {"role_id", 3}}})}});
  show("roles", Json::object());
  int above = 0, change = 0;
  for (const DrawnText& t : ui.texts()) {
    // A comparison adds 0 or 1, so these are counts of matching texts.
    above += t.text == "Выше вас";
    change += t.text == "Изменить";
  }
  EXPECT_EQ(above, 2);
  EXPECT_EQ(change, 1);
  EXPECT_FALSE(ui.drew_text("Чужая"));
  // Role 3 has priority 4 and is held by one member, as "badges" says.
  EXPECT_TRUE(ui.drew_text("· 4   · 1"));
  click_text("Изменить");
  ASSERT_EQ(app->dialog_kind, "role_edit");
  // Stored as the number 1, the flag reaches the editor as a boolean.
  EXPECT_EQ(app->dialog_data["hoist"], true);
  EXPECT_EQ(app->dialog_texts[0], "Гости");
  draw();
  click_text("Удалить роль");
  ASSERT_EQ(app->dialog_kind, "confirm");
  // Deleting does not send at once: the request is parked in the confirmation, and the queue stays
  // empty.
  EXPECT_EQ(app->dialog_data["cmd"], role_delete_request(5, 3));
  EXPECT_TRUE(sent().empty());
}

TEST_F(ServerDialogs, AssigningGivesForTheChosenTimeAndTakesAwayAHeldRole) {
  // The member holds role 8 for a limited time and does not hold role 3, so one role can be taken
  // away and the other given.
  set_state({{"position", 1000}, {"perms", PERMS_ALL}},
            {{"roles", Json::array({{{"id", 3}, {"gid", 5}, {"name", "Гости"}, {"priority", 4}},
                                    {{"id", 8}, {"gid", 5}, {"name", "Игроки"}, {"priority", 6}}})},
             {"badges", Json::array({{{"gid", 5}, {"uid", 2}, {"role_id", 8}, {"until", 1766700000}}})}});
  show("assign", Json{{"id", 2}});
  EXPECT_TRUE(ui.drew_text("Аня"));
  EXPECT_TRUE(ui.drew_text("Игроки")) << "the held role's chip";
  // Just the fixed beginning is matched; the date that follows is not checked.
  EXPECT_TRUE(ui.find_text_containing("Действует до "));
  click_text("Выдать");
  // No time was chosen, so the duration is 0. The final argument tells giving (false) from taking
  // away (true).
  ASSERT_EQ(sent(), std::vector<Json>{assign_request(5, 2, 3, 0, false)});
  // Seven days in seconds, written where the dialog keeps the chosen duration. Being part of the
  // dialog's data, it still applies to the removal further down.
  app->dialog_data["seconds"] = 604800;
  draw();
  click_text("Выдать");
  EXPECT_EQ(sent(), std::vector<Json>{assign_request(5, 2, 3, 604800, false)});
  click_text("Снять");
  EXPECT_EQ(sent(), std::vector<Json>{assign_request(5, 2, 8, 604800, true)});
  EXPECT_EQ(app->dialog_kind, "assign") << "the dialog stays open";
}

TEST_F(ServerDialogs, GivingOrTakingTheOnlyRoleLeavesTheRoleListUnderThePointer) {
  const Json roles = Json::array({{{"id", 3}, {"gid", 5}, {"name", "Гости"}, {"priority", 4}}});
  const Json held = Json::array({{{"gid", 5}, {"uid", 2}, {"role_id", 3}}});
  // Both directions are tried, because the row of chips appears with the first role and disappears
  // with the last.
  struct Case {
    Json before, after;
    const char *button_before, *button_after;
  } cases[] = {
      {Json::array(), held, "Выдать", "Снять"},
      {held, Json::array(), "Снять", "Выдать"},
  };
  for (const Case& c : cases) {
    set_state({{"position", 1000}, {"perms", PERMS_ALL}}, {{"roles", roles}, {"badges", c.before}});
    show("assign", Json{{"id", 2}});
    const DrawnText* before = ui.find_text(c.button_before);
    ASSERT_NE(before, nullptr) << c.button_before;
    // Copied now, as the next frame frees the text.
    const float y = before->pos.y;
    // The service answers with the new state: the chip row changes.
    app->server_state["badges"] = c.after;
    app->model.rebuild(app->server_state);
    // A single frame on purpose: the button has to be in its place at once, not after the layout
    // has settled. Otherwise a second click could hit something else.
    draw();
    const DrawnText* after = ui.find_text(c.button_after);
    ASSERT_NE(after, nullptr) << c.button_after;
    EXPECT_FLOAT_EQ(after->pos.y, y) << c.button_before << " → " << c.button_after;
    close_dialog(*app);
  }
}

TEST_F(ServerDialogs, TheSettingsPageShowsTheOwnersRowsAndAMembersRows) {
  // The first ban keeps its user id as text, and the second belongs to space 6, so it must not get
  // a row here.
  set_state({{"role", 2}, {"position", 2000}, {"name", "Клуб"}},
            {{"bans", Json::array({{{"gid", 5}, {"uid", "77"}, {"login", "troll"}}, {{"gid", 6}, {"uid", 8}}})}});
  // The page is opened with the space's own record, taken from the state that was just set.
  show("space", find_by_id(app->server_state, "spaces", 5));
  for (const char* row : {"Удалить сервер", "Выбрать значок", "Сохранить изменения", "Прочитать все каналы",
                          "Звуки сервера", "Фильтр сообщений", "Роли и права", "Боты и команды", "Журнал действий",
                          "Добавить канал", "Свои эмодзи", "Приглашение", "Разблокировать @troll"})
    EXPECT_TRUE(ui.drew_text(row)) << row;
  EXPECT_FALSE(ui.drew_text("Покинуть сервер"));
  ASSERT_TRUE(ui.find_text("Удалить сервер"));
  EXPECT_EQ(ui.find_text("Удалить сервер")->color, rgb(0xFF7988));
  EXPECT_TRUE(ui.drew_text("Участники   ·   2"));
  click_text("Разблокировать @troll");
  EXPECT_EQ(sent(), std::vector<Json>{make_request("unban", {{"space", 5}, {"user", "77"}})})
      << "the ban's user id goes back unchanged";
  EXPECT_TRUE(app->dialog_kind.empty());

  // Without a role, a position or rights the user is a plain member. The state is built afresh, so
  // the bans are gone as well.
  set_state({{"name", "Клуб"}});
  show("space", find_by_id(app->server_state, "spaces", 5));
  EXPECT_TRUE(ui.drew_text("Покинуть сервер"));
  EXPECT_TRUE(ui.drew_text("Прочитать все каналы"));
  // There are no open roles in this state, so even the row for choosing one's own roles is
  // missing.
  for (const char* row : {"Удалить сервер", "Выбрать значок", "Роли и права", "Приглашение", "Выбрать роли"})
    EXPECT_FALSE(ui.drew_text(row)) << row;
  click_text("Прочитать все каналы");
  EXPECT_EQ(sent(), std::vector<Json>{read_all_request(5)});
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(ServerDialogs, SavingTheNameSendsTheIconTheDialogOpenedWith) {
  set_state({{"role", 2}, {"name", "Клуб"}, {"icon", "pet3"}});
  show("space", find_by_id(app->server_state, "spaces", 5));
  app->dialog_texts[0] = "Новый клуб";
  click_text("Сохранить изменения");
  // Saving the name sends the icon along with it, so the icon of the opened record has to be
  // repeated or the rename would alter it.
  EXPECT_EQ(sent(), std::vector<Json>{space_request(5, "Новый клуб", "pet3")});

  set_state({{"role", 2}, {"name", "Клуб"}});
  show("space", find_by_id(app->server_state, "spaces", 5));
  click_text("Сохранить изменения");
  EXPECT_EQ(sent(), std::vector<Json>{space_request(5, "Клуб", nullptr)}) << "no icon: null";
}

TEST_F(ServerDialogs, PickingAnOpenRoleAsksTheServiceAndTheBoxFollowsTheState) {
  // Role 3 can be picked by members because it is marked open; role 4 has no such mark and must
  // not be listed.
  set_state({}, {{"roles", Json::array({{{"id", 3}, {"gid", 5}, {"name", "Шахматы"}, {"open", 1}},
                                        {{"id", 4}, {"gid", 5}, {"name", "Закрытая"}}})},
                 {"badges", Json::array()}});
  show("space", find_by_id(app->server_state, "spaces", 5));
  click_text("Выбрать роли");
  ASSERT_EQ(app->dialog_kind, "role_pick");
  draw();
  EXPECT_FALSE(ui.drew_text("Закрытая"));
  const DrawnText* name = ui.find_text("Шахматы");
  ASSERT_NE(name, nullptr);
  // The box lies to the left of the role's name, so the click goes 14 before the start of the
  // text.
  ui.click_at(ImVec2(name->pos.x - 14, name->pos.y + 8), [&] { draw_dialog(*app, app->dialog_kind, width(), 842); });
  EXPECT_EQ(sent(), std::vector<Json>{role_pick_request(5, 3, false)});
  // The click only sends a request. The box follows the badges, so the test adds the one the
  // service would report, and the next click then asks to give the role back.
  app->server_state["badges"] = Json::array({{{"gid", 5}, {"uid", 1}, {"role_id", 3}}});
  app->model.rebuild(app->server_state);
  draw();
  ui.click_at(ImVec2(name->pos.x - 14, name->pos.y + 8), [&] { draw_dialog(*app, app->dialog_kind, width(), 842); });
  EXPECT_EQ(sent(), std::vector<Json>{role_pick_request(5, 3, true)});
  click_text("Готово");
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(ServerDialogs, TheEffectiveRightsListEachRoomWithItsStatus) {
  // This list of rooms replaces the default one, which has no voice room.
  set_state({{"perms", PERMS_ALL}},
            {{"rooms", Json::array({{{"id", 10}, {"gid", 5}, {"name", "общий"}},
                                    {{"id", 12}, {"gid", 5}, {"name", "Голос"}, {"voice", 1}}})}});
  // The service's answer for member 2: one number for the rights in each room. The status beside a
  // room's name is derived from it, so 0x11 reads as reading and 0x31 as voice. Room 99 is not in
  // the state.
  show("effective",
       Json{{"t", "effective"},
            {"space", 5},
            {"id", 2},
            {"list",
             Json::array({{{"id", 10}, {"perms", 0x11}}, {{"id", 12}, {"perms", 0x31}}, {{"id", 99}, {"perms", 3}}})}});
  EXPECT_TRUE(ui.drew_text("Аня"));
  EXPECT_TRUE(
      ui.drew_text("Права с учётом всех ролей, правил каналов и тайм-аута. Получение слова на сцене "
                   "проверяется отдельно."));
  EXPECT_TRUE(ui.drew_text("# общий   ·   Чтение"));
  EXPECT_TRUE(ui.drew_text("◉ Голос   ·   Голос"));
  EXPECT_TRUE(ui.drew_text("#    ·   Чат")) << "a room missing from the state is a text room without a name";
  EXPECT_FALSE(ui.drew_text("+  Просмотр канала")) << "sections start closed";
  // Clicking the heading opens the section, and the rights are listed from the next frame on.
  click_text("◉ Голос   ·   Голос");
  draw();
  for (const char* line : {"+  Просмотр канала", "+  Подключение к голосу", "+  Передача голоса"})
    EXPECT_EQ(ui.find_text(line) ? ui.find_text(line)->color : 0, COLOR_GREEN) << line;
  for (const char* line : {"−  Камера и экран", "−  Панель звуков"})
    EXPECT_EQ(ui.find_text(line) ? ui.find_text(line)->color : 0, TEXT_MUTED) << line;
}

TEST_F(ServerDialogs, AKindNobodyDrawsStaysEmpty) {
  set_state({{"role", 2}});
  // The kind is stored as given and the frames run normally, but no text may come out of them.
  show("rolez", Json::object());
  EXPECT_TRUE(ui.texts().empty());
}
}  // namespace
