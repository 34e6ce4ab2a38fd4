/*
 * Checks which menu rows a set of rights produces, what the message filter dialog opens with, and
 * how a room's status and list of rights follow from the rights and the kind of room. All the
 * functions are given their input directly, without an application record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/effective_rights.h"
#include "admin/server_menu.h"

using nlohmann::json;

namespace {
// Keeps the titles alone, so the comparisons cover the text, number and order of rows and none of
// their other fields.
std::vector<std::string> titles(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const MenuRow& row : rows) out.push_back(row.title);
  return out;
}
}  // namespace

// Rights decide whether a row is present, not where it stands: sounds and bots together give the
// second and fifth rows of the full list, still in that order.
TEST(ServerMenu, TheRightsChooseTheRowsInTheirOrder) {
  struct Case {
    const char* what;
    Permissions rights;
    std::vector<std::string> rows;
  } cases[] = {
      {"default rights", PERMS_DEFAULT, {"Прочитать все каналы"}},
      {"everything",
       PERMS_ALL,
       {"Прочитать все каналы", "Звуки сервера", "Фильтр сообщений", "Роли и права", "Боты и команды",
        "Журнал действий"}},
      {"roles and the log",
       PERM_MANAGE_ROLES | PERM_VIEW_AUDIT,
       {"Прочитать все каналы", "Роли и права", "Журнал действий"}},
      {"the server's name right opens the filter", PERM_MANAGE_SERVER, {"Прочитать все каналы", "Фильтр сообщений"}},
      {"sounds and bots",
       PERM_MANAGE_SOUNDS | PERM_MANAGE_BOTS,
       {"Прочитать все каналы", "Звуки сервера", "Боты и команды"}},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(server_menu_rows(c.rights)), c.rows) << c.what;

  // An empty menu is a valid answer here, as default rights open none of these rows.
  EXPECT_EQ(titles(server_manage_rows(PERMS_DEFAULT)), std::vector<std::string>{});
  EXPECT_EQ(titles(server_manage_rows(PERM_MANAGE_CHANNELS | PERM_EMOJI)),
            (std::vector<std::string>{"Добавить канал", "Свои эмодзи"}));
  EXPECT_EQ(titles(server_profile_rows(PERMS_DEFAULT, false)),
            (std::vector<std::string>{"Профиль на этом сервере", "Участники"}));
  // The right to invite and the second argument change together; the two added rows go between the
  // fixed first and last ones.
  EXPECT_EQ(titles(server_profile_rows(PERMS_DEFAULT | PERM_INVITES, true)),
            (std::vector<std::string>{"Профиль на этом сервере", "Выбрать роли", "Приглашение", "Участники"}));
}

// A flag is on for the integer 1, so true reads as off. A fractional count such as 2.5 reads as 0,
// and missing terms become null instead of an empty text.
TEST(ServerMenu, TheFilterDialogOpensWithTheSpacesFirstFilterRecord) {
  struct Case {
    const char* what;
    const char* filters;
    json data;
  } cases[] = {
      {"no filter record", "[]", {{"topic", nullptr}, {"links", false}, {"repeat", false}, {"mentions", 0}}},
      {"boolean flags read as off",
       R"([{"gid":5,"terms":"спам","links":true,"repeat":1,"mentions":4}])",
       {{"topic", "спам"}, {"links", false}, {"repeat", true}, {"mentions", 4}}},
      {"another space's record is not used, the first of ours is",
       R"([{"gid":6,"links":1},{"gid":5,"links":1,"mentions":2.5},{"gid":5,"repeat":1}])",
       {{"topic", nullptr}, {"links", true}, {"repeat", false}, {"mentions", 0}}},
  };
  // In the last case the record of space 6 is skipped and the first one of space 5 supplies
  // everything; "repeat" from the later record is not merged in.
  for (const Case& c : cases) EXPECT_EQ(automod_dialog_data(json::parse(c.filters), 5), c.data) << c.what;
}

// The voice rows lose one bit at a time: 0x31 may speak, 0x11 lacks 0x20 and listens, 0x01 also
// lacks 0x10 and cannot enter. With 0x30 the room is hidden for want of 0x01, though the list
// still marks the other two rights as held.
TEST(EffectiveRights, TheRoomStatusAndListFollowTheRoomKind) {
  struct Case {
    Permissions rights;
    bool voice;
    std::string_view status;
    std::string held;  // '+' or '-' per listed right
  } cases[] = {
      {0x31, true, "Голос", "+++--"},       {0x11, true, "Слушатель", "++---"}, {0x01, true, "Нет входа", "+----"},
      {0x30, true, "Скрыт", "-++--"},       {0x3, false, "Чат", "++-----"},     {0x11, false, "Чтение", "+------"},
      {PERMS_ALL, false, "Чат", "+++++++"}, {0, false, "Скрыт", "-------"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effective_room_status(c.rights, c.voice), c.status) << c.rights;
    std::string held;
    // The string's length checks the number of rights too: five for a voice room, seven for a text
    // room.
    for (const EffectiveRight& right : effective_room_rights(c.rights, c.voice)) held += right.held ? '+' : '-';
    EXPECT_EQ(held, c.held) << c.rights;
  }
  const auto voice = effective_room_rights(0, true);
  // Rights that are not held stay in the list. The size is asserted first because back() on an
  // empty vector is undefined.
  ASSERT_EQ(voice.size(), 5u);
  EXPECT_EQ(voice.back().bit, PERM_SOUNDBOARD);
}
