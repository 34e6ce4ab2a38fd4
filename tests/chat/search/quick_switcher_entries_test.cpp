/*
 * Checks the logic behind the quick switcher and the search field by plain function calls, without
 * an app or a window. One constant server state is turned into a model, and build_switcher_entries
 * filters and sorts its rooms by query, favourites and unread marks. The tests mostly compare the
 * resulting room ids in order. The rest covers the arithmetic of the selected row and the editing
 * of filter words in a query.
 */
#include <gtest/gtest.h>

#include "chat/search/quick_switcher_entries.h"
#include "chat/search/search_query.h"

using nlohmann::json;

namespace {
// Space 2 is a direct conversation with person 42, and space 3, with other -1, is a group. Rooms
// 11 (9 against 3) and 14 (2 against 1) are the unread text rooms. Room 12 is a voice room, and
// room 16 names a space that does not exist.
const json kState = json::parse(R"({
  "spaces": [{"id": 1, "name": "Студия", "other": 0}, {"id": 2, "name": "", "other": 42},
             {"id": 3, "name": "Друзья", "other": -1}, {"id": 4, "name": "Игры"}],
  "people": [{"id": 42, "name": "Анна", "login": "anna"}],
  "rooms": [
    {"id": 10, "gid": 1, "name": "general", "latest": 5, "seen": 5},
    {"id": 11, "gid": 1, "name": "общий", "latest": 9, "seen": 3},
    {"id": 12, "gid": 1, "name": "voice", "voice": 1, "latest": 9, "seen": 0},
    {"id": 13, "gid": 2, "name": "dm", "latest": 1, "seen": 1},
    {"id": 14, "gid": 3, "name": "x", "latest": 2, "seen": 1},
    {"id": 15, "gid": 4, "name": "General-chat", "latest": 0},
    {"id": 16, "gid": 99, "name": "orphan"}
  ]})");

// The model the switcher reads, built from that state.
const StateModel kModel = [] {
  // Globals of one source file are initialised in the order they are defined, so kState is ready
  // here. Defining the model above it would read a value not yet constructed.
  StateModel m;
  m.rebuild(kState);
  return m;
}();
const StateModel& model() { return kModel; }

// Keeps the order of the entries, so a single comparison checks both which rooms were found and
// how they were sorted.
std::vector<std::int64_t> rooms_of(const std::vector<SwitcherEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& e : entries) ids.push_back(e.room);
  return ids;
}
}  // namespace

TEST(QuickSwitcher, QueriesMatchLabelsAndPlacesInAnyCase) {
  struct Case {
    const char* typed;
    std::vector<std::int64_t> rooms;
  } cases[] = {
      {"#gen", {10, 15}},  // leading # is dropped; order: unread first? none unread here
      {"@ann", {13}},      // a direct conversation by the person's login
      {"ОбщИЙ", {11}},     // Cyrillic lower-casing
      {"Общ", {11, 13}},   // also inside "Личные сообщения"
      {"##@GENERAL  ", {10, 15}},
      {"  #general", {}},    // only a prefix at the very start is dropped
      {"студия", {11, 10}},  // the space's name is the place line
      {"Групповая", {14}},
      {"voice", {}},  // voice rooms never appear
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    // Empty settings mean no favourites, so unread rooms lead and ties keep the order of the
    // state: "студия" gives 11 before 10. The last argument leaves the unread filter off.
    auto entries = build_switcher_entries(model(), json::object(), 7, switcher_query(c.typed), false);
    EXPECT_EQ(rooms_of(entries), c.rooms) << c.typed;
  }
}

TEST(QuickSwitcher, FavouritesComeFirstThenUnreadWithStableTies) {
  // A key is the user id, a dash and the room id, and only the boolean true marks a favourite.
  // "8-11" belongs to user 8 and has no effect for user 7.
  json settings = {{"favorites", {{"7-10", true}, {"7-13", true}, {"8-11", true}, {"7-15", "yes"}, {"7-011", true}}}};
  auto entries = build_switcher_entries(model(), settings, 7, "", false);
  // 10 and 13 are read favourites; 11 and 14 unread ("7-011" is not the key
  // of room 11); 15 ("yes" is no favourite) and 16 read.
  EXPECT_EQ(rooms_of(entries), (std::vector<std::int64_t>{10, 13, 11, 14, 15, 16}));
  EXPECT_FALSE(entries[0].not_favourite);
  EXPECT_EQ(entries[0].key, "7-10");

  // Room 14 is now both favourite and unread, so it passes the read favourites 10 and 13, which
  // keep their order.
  settings["favorites"]["7-14"] = true;
  entries = build_switcher_entries(model(), settings, 7, "", false);
  EXPECT_EQ(rooms_of(entries), (std::vector<std::int64_t>{14, 10, 13, 11, 15, 16}));

  // Another account on the same computer does not see these favourites.
  entries = build_switcher_entries(model(), settings, 8, "", false);
  // For user 8 only "8-11" counts. Room 11 leads as an unread favourite, 14 follows as unread, and
  // the others stay in state order.
  EXPECT_EQ(rooms_of(entries), (std::vector<std::int64_t>{11, 14, 10, 13, 15, 16}));
}

TEST(QuickSwitcher, LabelsFollowTheKindOfConversation) {
  auto entries = build_switcher_entries(model(), json::object(), 7, "", false);
  // Looking up a room that is absent yields two empty strings, so a missing entry fails the
  // comparisons below instead of crashing.
  std::map<std::int64_t, std::pair<std::string, std::string>> shown;
  for (const auto& e : entries) shown[e.room] = {e.label, e.place};
  EXPECT_EQ(shown[10], std::make_pair(std::string("# general"), std::string("Студия")));
  EXPECT_EQ(shown[13], std::make_pair(std::string("Анна  @anna"), std::string("Личные сообщения")));
  EXPECT_EQ(shown[14], std::make_pair(std::string("Друзья"), std::string("Групповая беседа")));
  // The unknown space costs room 16 only its place line; the room is still listed.
  EXPECT_EQ(shown[16], std::make_pair(std::string("# orphan"), std::string("")));
}

TEST(QuickSwitcher, UnreadFilterKeepsOnlyUnreadRooms) {
  auto entries = build_switcher_entries(model(), json::object(), 7, "", true);
  EXPECT_EQ(rooms_of(entries), (std::vector<std::int64_t>{11, 14}));
}

TEST(QuickSwitcher, SelectionWrapsAndTheWindowKeepsItVisible) {
  // A step past either end wraps around, an index out of range is clamped (-4 to 0, 40 to 11), and
  // both directions at once cancel out.
  EXPECT_EQ(move_switcher_selection(11, 12, true, false), 0u);
  EXPECT_EQ(move_switcher_selection(0, 12, false, true), 11u);
  EXPECT_EQ(move_switcher_selection(-4, 12, false, false), 0u);
  EXPECT_EQ(move_switcher_selection(40, 12, false, false), 11u);
  EXPECT_EQ(move_switcher_selection(3, 12, true, true), 3u);
  // The window starts at 0 up to selection 6 and then follows it: 9 gives 9 - 6 = 3.
  EXPECT_EQ(switcher_window_start(9), 3u);  // rows 3..10 for 12 entries
  EXPECT_EQ(switcher_window_start(6), 0u);
  EXPECT_EQ(switcher_window_start(0), 0u);
}

TEST(MessageSearch, FilterChipsToggleWholeWordTokens) {
  // A word already present is removed wherever it occurs and the rest is rejoined with single
  // spaces, so "a  has:file   b has:file" becomes "a b". An absent word is appended after one
  // space and the inner spacing is kept. "has:files" is a different word from "has:file".
  struct Case {
    const char* query;
    const char* token;
    const char* result;
  } cases[] = {
      {"hello", "has:image", "hello has:image"},
      {"hello has:image", "has:image", "hello"},
      {"", "from:me", "from:me"},
      {"a  has:file   b has:file", "has:file", "a b"},
      {"has:files", "has:file", "has:files has:file"},
      {"  x  ", "is:bot", "x   is:bot"},  // appended as written, then trimmed
      {"привет\u00A0is:pinned", "is:pinned", "привет"},
  };
  for (const auto& c : cases) EXPECT_EQ(toggle_query_token(c.query, c.token), c.result) << c.query;
  EXPECT_FALSE(query_has_token("has:files", "has:file"));
  // Words are also separated by Unicode spaces, here the ideographic one, which a split on ASCII
  // blanks would miss.
  EXPECT_TRUE(query_has_token("x\u3000has:file", "has:file"));
  EXPECT_EQ(trim_unicode_space("\u2003 слово \u00A0"), "слово");
}
