// Mention and command suggestions, and what a pick does to the draft.
#include <gtest/gtest.h>

#include "chat/composer/composer_suggestions.h"

using nlohmann::json;

namespace {

// People 1 to 7 belong to space 5 and person 8 to space 9 alone. Logins and names differ on
// purpose in script and case: "zed" can be found by "ann" through the name, and "Anton" has a
// capital in the login. Commands belong to a room through rid, and room 10 has six starting with
// /r, one more than the list shows.
json people_state() {
  return json::parse(R"({
    "people":[{"id":1,"login":"anna","name":"Anna Lee"},
              {"id":2,"login":"zed","name":"Anna Bell"},
              {"id":3,"login":"katya","name":"Анна"},
              {"id":4,"login":"andrei","name":"Андрей"},
              {"id":5,"login":"Anton","name":"Тоша"},
              {"id":6,"login":"ann2","name":"Ann Two"},
              {"id":7,"login":"anya","name":"Аня"},
              {"id":8,"login":"outsider","name":"Anders"}],
    "members":[{"gid":5,"uid":1},{"gid":5,"uid":2},{"gid":5,"uid":3},{"gid":5,"uid":4},
               {"gid":5,"uid":5},{"gid":5,"uid":6},{"gid":5,"uid":7},{"gid":9,"uid":8}],
    "commands":[{"rid":10,"command":"/roll","name":"Бросить кубик"},
                {"rid":10,"command":"/remind","name":"Напомнить"},
                {"rid":11,"command":"/rules","name":"Правила"},
                {"rid":10,"command":"/r1","name":"1"},{"rid":10,"command":"/r2","name":"2"},
                {"rid":10,"command":"/r3","name":"3"},{"rid":10,"command":"/r4","name":"4"}]})");
}

// Asks as a member of space 5 would and keeps just the text each suggestion inserts, in the order
// offered, so that a case can be written as a plain list.
std::vector<std::string> inserts(std::string_view draft, const json& state, bool everyone, std::int64_t room = 10) {
  SuggestionInputs in{&state, 5, room, everyone};
  std::vector<std::string> out;
  for (const auto& s : composer_suggestions(draft, in)) out.push_back(s.insert);
  return out;
}

using List = std::vector<std::string>;

}  // namespace

TEST(ComposerSuggestions, MentionsMatchLoginsAsStoredOrNamesInLowerCase) {
  const json state = people_state();
  struct Case {
    const char* draft;
    bool everyone;
    List expected;
  };
  // The query is lowered, then compared with the start of the login as stored and of the lowered
  // name. So "@An" becomes "an" and finds "anna" but not the login "Anton". "@e" finds nobody
  // although "zed" contains an e. At most five rows are shown, and @everyone and @here take two of
  // them. The @ has to open the last word, which rules out "email@an".
  const Case cases[] = {
      {"@", true, {"@everyone", "@here", "@anna", "@zed", "@katya"}},
      {"@", false, {"@anna", "@zed", "@katya", "@andrei", "@Anton"}},
      {"hi @An", false, {"@anna", "@zed", "@andrei", "@ann2", "@anya"}},
      {"hi @an ", false, {}},
      {"@ann", false, {"@anna", "@zed", "@ann2"}},
      {"@анн", false, {"@katya"}},
      {"@АН", false, {"@katya", "@andrei", "@anya"}},
      {"@e", true, {"@everyone"}},
      {"@h", true, {"@here"}},
      {"@e", false, {}},
      {"@anders", false, {}},
      {"email@an", false, {}},
      {"", true, {}},
      {"@ann\u00A0", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(inserts(c.draft, state, c.everyone), c.expected) << c.draft;
}

TEST(ComposerSuggestions, WithoutMembershipListsEveryPersonMayBeMentioned) {
  json state = people_state();
  // An empty member list turns the membership filter off instead of hiding everybody, so person 8
  // of another space appears.
  state["members"] = json::array();
  EXPECT_EQ(inserts("@anders", state, false), List{"@outsider"});
  const json no_people = json::object();
  EXPECT_EQ(inserts("@", no_people, true), (List{"@everyone", "@here"}));
  // A missing, numeric or null field must not throw. Such logins read as empty, and "@" plus an
  // empty login inserts a bare "@".
  const json broken = json::parse(R"({"people":[{"id":1},{"id":2,"login":5,"name":null}]})");
  EXPECT_EQ(inserts("@", broken, false), (List{"@", "@"})) << "missing logins read as empty and match an empty query";
  EXPECT_EQ(inserts("@a", broken, false), List{});
}

TEST(ComposerSuggestions, CommandsOfThisRoomShowOnlyForASingleWord) {
  const json state = people_state();
  // Room 10 has six matches; /r4 falls off after the fifth.
  EXPECT_EQ(inserts("/r", state, false), (List{"/roll", "/remind", "/r1", "/r2", "/r3"}));
  EXPECT_EQ(inserts("/ro", state, false), List{"/roll"});
  EXPECT_EQ(inserts("/ru", state, false), List{}) << "another room's command";
  EXPECT_EQ(inserts("/ru", state, false, 11), List{"/rules"});
  // The command has to be the whole draft: a word or a space before it, or a space after it, gives
  // no suggestions.
  EXPECT_EQ(inserts("hi /ro", state, false), List{});
  EXPECT_EQ(inserts(" /ro", state, false), List{});
  EXPECT_EQ(inserts("/roll ", state, false), List{});
  SuggestionInputs in{&state, 5, 10, false};
  EXPECT_EQ(composer_suggestions("/rem", in).front(), (Suggestion{"/remind", "Напомнить"}));
}

TEST(ComposerSuggestions, APickReplacesTheLastWordAndAddsOneSpace) {
  struct Case {
    const char* draft;
    const char* insert;
    const char* result;
  };
  // Everything before the last word is kept as it is, and a line break or a tab separates words
  // just as a space does. The added space ends the word, which also closes the popup.
  const Case cases[] = {
      {"hi @an", "@anna", "hi @anna "},
      {"ping @an", "@anna", "ping @anna "},
      {"@", "@everyone", "@everyone "},
      {"/ro", "/roll", "/roll "},
      {"строка\nвторая @ан", "@katya", "строка\nвторая @katya "},
      {"tab\t@z", "@zed", "tab\t@zed "},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_suggestion(c.draft, c.insert), c.result) << c.draft;
  EXPECT_EQ(trailing_word("a b@c"), "b@c");
  // A draft that ends in white space has an empty last word.
  EXPECT_EQ(trailing_word("a b "), "");
}
