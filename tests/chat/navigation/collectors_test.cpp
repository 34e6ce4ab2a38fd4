/*
 * Pins how the collectors read loosely typed server JSON. Most tests pass an inline array to one
 * collector and compare the ids or texts that come back, in server order. The shared rule is that
 * a missing or non-integer number reads as 0 and a flag must have its exact JSON type, so many
 * records differ only in type. The last Collectors test runs on the loaded navigation state
 * instead, and the TextCase test covers the case mapping that works on UTF-8 text.
 */
#include "chat/navigation/collectors.h"
#include "base/text_case.h"
#include "collectors_test_state.h"

#include <gtest/gtest.h>

#include <cstdint>

using nlohmann::json;

namespace {
// Each record must carry an integer "id": the lookup is on a const json, where a missing key is
// not allowed.
std::vector<std::int64_t> ids_of(const JsonRefs& refs) {
  std::vector<std::int64_t> out;
  for (const json* r : refs) out.push_back((*r)["id"].get<std::int64_t>());
  return out;
}
using Ids = std::vector<std::int64_t>;
}  // namespace

TEST(UnreadRule, ARoomIsUnreadOnlyWhenLatestIsGreaterThanSeen) {
  struct Case {
    json room;
    bool unread;
  };
  // A missing field counts as 0 on either side: without "latest" the test is 0 > 3 and fails,
  // without "seen" it is 1 > 0 and holds.
  const Case cases[] = {
      {{{"latest", 5}, {"seen", 4}}, true},
      {{{"latest", 5}, {"seen", 5}}, false},
      {{{"latest", 5}, {"seen", 6}}, false},
      {{{"seen", 3}}, false},                                       // no "latest": never unread
      {{{"latest", 1}}, true},                                      // nothing seen yet
      {{{"latest", 5.0}, {"seen", 1}}, false},                      // a float reads as 0
      {{{"latest", "9"}, {"seen", 1}}, false},                      // so does text
      {{{"latest", 3}, {"seen", -2}}, true},                        // signed comparison
      {{{"latest", 18446744073709551615ull}, {"seen", 1}}, false},  // above the signed range reads 0
  };
  for (const Case& c : cases) EXPECT_EQ(is_room_unread(c.room), c.unread) << c.room.dump();
}

TEST(UnreadRule, ASpaceIsUnreadWhenOneOfItsOwnRoomsIs) {
  // Space 1 has two rooms, both with latest equal to seen, so the unread room of space 2 must not
  // spill over to it. A null value in place of the list counts as having no rooms.
  const json rooms = {{{"gid", 1}, {"latest", 2}, {"seen", 2}},
                      {{"gid", 2}, {"latest", 9}, {"seen", 1}},
                      {{"gid", 1}, {"latest", 3}, {"seen", 3}}};
  EXPECT_FALSE(space_has_unread(rooms, 1));
  EXPECT_TRUE(space_has_unread(rooms, 2));
  EXPECT_FALSE(space_has_unread(json(), 2));
}

TEST(Collectors, VoiceMatchingReadsMissingAndFloatVoiceAsNoRoom) {
  const json people = {{{"id", 1}},
                       {{"id", 2}, {"voice", 5}},
                       {{"id", 3}, {"voice", 5.0}},
                       {{"id", 4}, {"voice", "5"}},
                       {{"id", 5}, {"voice", 5}}};
  EXPECT_EQ(ids_of(collect_voice_members(people, 5)), (Ids{2, 5}));
  // Room 0 therefore matches everyone whose voice is absent, a float or text: 1, 3 and 4. A caller
  // that means "no room" gets these people, not an empty list.
  EXPECT_EQ(ids_of(collect_voice_members(people, 0)), (Ids{1, 3, 4}));
  EXPECT_EQ(collect_voice_room_ids(people, 5), (Ids{2, 5}));
  EXPECT_EQ(collect_room_voice_people(people, 5).size(), 2u);
  // Input that is not an array gives an empty result instead of an exception, even for room 0.
  EXPECT_TRUE(collect_voice_members(json::object(), 5).empty());
  EXPECT_TRUE(collect_voice_members(json("x"), 0).empty());
}

TEST(Collectors, HandsAndPresentersNeedAPositiveIntegerAndJsonTrue) {
  const json people = {{{"id", 1}, {"hand", 1}},      {{"id", 2}, {"hand", 0}},
                       {{"id", 3}, {"hand", -4}},     {{"id", 4}, {"hand", 2.5}},
                       {{"id", 5}, {"hand", 7}},      {{"id", 6}, {"presenter", true}},
                       {{"id", 7}, {"presenter", 1}}, {{"id", 8}, {"presenter", "true"}}};
  EXPECT_EQ(ids_of(collect_raised_hands(people)), (Ids{1, 5}));
  EXPECT_EQ(ids_of(collect_presenters(people)), (Ids{6}));
}

TEST(Collectors, ServersLeaveOutDirectAndGroupConversations) {
  // Any nonzero integer in "other" marks a conversation, so -1 is left out just like 40. Missing,
  // 0 and 1.5 all read as 0 and stay.
  const json spaces = {{{"id", 1}},
                       {{"id", 2}, {"other", 40}},
                       {{"id", 3}, {"other", -1}},
                       {{"id", 4}, {"other", 0}},
                       {{"id", 5}, {"other", 1.5}}};  // not an integer: reads 0
  Ids kept;
  for (const json& s : collect_non_dm_spaces(spaces)) kept.push_back(s["id"]);
  EXPECT_EQ(kept, (Ids{1, 4, 5}));
}

TEST(Collectors, CalendarKeepsEventsUntilTheirEnd) {
  const std::int64_t now = 1'000'000;
  // Event 1 ends at now + 60 and stays, while event 2 ends at exactly now and goes. Event 4 has no
  // length but has not begun. In event 5 a plain at + minutes * 60 would overflow a signed 64-bit
  // value, yet it must still count as lying ahead.
  const json calendar = {{{"id", 1}, {"gid", 3}, {"at", now - 59 * 60}, {"minutes", 60}},
                         {{"id", 2}, {"gid", 3}, {"at", now - 60 * 60}, {"minutes", 60}},
                         {{"id", 3}, {"gid", 4}, {"at", now}, {"minutes", 60}},
                         {{"id", 4}, {"gid", 3}, {"at", now + 10}},
                         {{"id", 5}, {"gid", 3}, {"at", INT64_MAX}, {"minutes", INT64_MAX}}};
  Ids kept;
  for (const json& e : collect_space_calendar(calendar, 3, now)) kept.push_back(e["id"]);
  EXPECT_EQ(kept, (Ids{1, 4, 5}));
}

TEST(Collectors, IntegersAndTextsSkipEverythingElse) {
  EXPECT_EQ(collect_json_ints(json::parse(R"([3, "4", 5.0, -2, true, null])")), (Ids{3, -2}));
  EXPECT_EQ(collect_json_strings(json::parse(R"(["a", 1, "b", null])")), (std::vector<std::string>{"a", "b"}));
  // Unlike the two collectors above, this one drops nothing: a record without a usable id yields
  // 0, so the result has one entry per record.
  EXPECT_EQ(collect_ids(json::parse(R"([{"id": 4}, {}, {"id": "x"}])")), (Ids{4, 0, 0}));
}

TEST(Collectors, MembersVotersAndSetsKeepServerOrder) {
  const json members = {{{"gid", 2}, {"uid", 9}}, {{"gid", 1}, {"uid", 3}}, {{"gid", 2}, {"uid", 4}}};
  EXPECT_EQ(collect_space_member_uids(members, 2), (Ids{9, 4}));
  // The third vote has no "choice", which reads as 0, so user 7 is counted with the voters of
  // choice 0.
  const json votes = {{{"choice", 1}, {"uid", 5}}, {{"choice", 0}, {"uid", 6}}, {{"uid", 7}}};
  EXPECT_EQ(collect_choice_voters(votes, 0), (Ids{6, 7}));
  const json records = {{{"id", 3}}, {{"id", 1}}, {{"id", 2}}};
  // The order comes from the records, not from the set: 3 stands before 2.
  EXPECT_EQ(ids_of(collect_records_in_set(records, IdSet{2, 3})), (Ids{3, 2}));
}

TEST(Collectors, NameMatchesFoldCaseWithinTheGroup) {
  const json emotes = {{{"gid", 1}, {"name", "Котик"}, {"id", 1}},
                       {{"gid", 2}, {"name", "котик"}, {"id", 2}},
                       {{"gid", 1}, {"name", "ПЁС"}, {"id", 3}},
                       {{"gid", 1}, {"name", "BigCat"}, {"id", 4}}};
  // The query may match at any place in the name, as "cat" does inside "BigCat". Emote 2 would
  // match this query too but belongs to group 2.
  EXPECT_EQ(ids_of(collect_name_matches(emotes, 1, "КОТ")), (Ids{1}));
  EXPECT_EQ(ids_of(collect_name_matches(emotes, 1, "пё")), (Ids{3}));
  EXPECT_EQ(ids_of(collect_name_matches(emotes, 1, "cat")), (Ids{4}));
}

TEST(Collectors, CamerasAndSharersLeaveOutTheOwnAndBlockedUsers) {
  // User 5 has camera 1, which is not JSON true, so only the share counts. User 4 does both, but
  // in room 8.
  const json people = {{{"id", 1}, {"voice", 7}, {"camera", true}},
                       {{"id", 2}, {"voice", 7}, {"camera", true}, {"share", true}},
                       {{"id", 3}, {"voice", 7}, {"camera", true}},
                       {{"id", 4}, {"voice", 8}, {"camera", true}, {"share", true}},
                       {{"id", 5}, {"voice", 7}, {"camera", 1}, {"share", true}}};
  EXPECT_EQ(collect_visible_cameras(people, 7, 1, IdSet{3}), (Ids{2}));
  EXPECT_EQ(collect_other_sharer_ids(people, 7, 2), (Ids{5}));
}

TEST(Collectors, RoleLabelsAndHoistedGroups) {
  const json roles = {{{"id", 1}, {"gid", 5}, {"name", "Админ"}, {"priority", 10}, {"hoist", 1}},
                      {{"id", 2}, {"gid", 5}, {"priority", 3}, {"hoist", 0}},
                      {{"id", 3}, {"gid", 6}, {"name", "Чужая"}, {"priority", 1}, {"hoist", 1}},
                      {{"id", 4}, {"gid", 5}, {"name", "Очень длинное имя роли!!"}, {"hoist", 1}},
                      {{"id", 5}, {"gid", 5}, {"name", "Истина"}, {"hoist", true}}};
  // The limit is exclusive: role 1 with priority 10 is left out, and a missing priority counts as
  // 0. Spaces are not told apart here, so role 3 of space 6 is listed, and a role without a name
  // keeps just the prefix.
  const auto labels = collect_role_labels(roles, 10);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], (IdLabel{2, "Роль · "}));
  EXPECT_EQ(labels[1], (IdLabel{3, "Роль · Чужая"}));

  // Only the integer 1 hoists a role, so role 5 with true is left out along with role 2. The
  // members stay empty because the call gets nothing but roles.
  const auto groups = collect_hoisted_role_groups(roles, 5);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, 1);
  EXPECT_EQ(groups[0].name, "Админ");
  EXPECT_EQ(groups[1].id, 4);
  // 24 characters: the first 19 and "…".
  EXPECT_EQ(groups[1].name, "Очень длинное имя р…");
  EXPECT_TRUE(groups[1].members.empty());
  // One-byte letters are cut at the same place as the two-byte Cyrillic ones above, so the limit
  // counts characters and not bytes.
  const json long_role = {{{"gid", 5}, {"hoist", 1}, {"name", std::string(25, 'x')}}};
  EXPECT_EQ(collect_hoisted_role_groups(long_role, 5)[0].name, std::string(19, 'x') + "…");
}

TEST(Collectors, TextLinesQueryTokensAndUtf16Units) {
  EXPECT_EQ(collect_text_lines("a\r\n\r\n  b  \r\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(collect_text_lines("one\ntwo"), (std::vector<std::string>{"one", "two"}));
  // Every occurrence of the token goes, not just the first, and runs of spaces leave no empty
  // tokens.
  EXPECT_EQ(collect_query_tokens_except("  from:ann  hello from:ann world ", "from:ann"),
            (std::vector<std::string>{"hello", "world"}));
  const char16_t with_nul[] = {u'a', u'b', 0, u'c'};
  EXPECT_EQ(collect_utf16_until_nul(with_nul), (std::vector<char16_t>{u'a', u'b'}));
  // No terminator here, so the scan has to stop at the end of the array.
  const char16_t without[] = {u'x', u'y'};
  EXPECT_EQ(collect_utf16_until_nul(without), (std::vector<char16_t>{u'x', u'y'}));
}

TEST(TextCase, UpperAndLowerCoverLatinCyrillicAndGreek) {
  // "ß" has no single capital letter in this mapping and stays as it is.
  EXPECT_EQ(utf8_upper("abc éß ёжик ω"), "ABC Éß ЁЖИК Ω");
  EXPECT_EQ(utf8_lower("ÀБВ Ё ΣX"), "àбв ё σx");
  EXPECT_EQ(utf8_upper("😀x"), "😀X");
  // The literal is split because "\xFFa" would read the "a" as another hex digit. The length 2 is
  // given explicitly to match the two bytes.
  EXPECT_EQ(utf8_upper(std::string("\xFF"
                                   "a",
                                   2)),
            std::string("\xFF"
                        "A",
                        2));  // stray bytes survive
  EXPECT_EQ(utf8_first_chars("ёжик", 2), "ёж");
}

TEST(Collectors, MemberMentionsCarryNegatedIdsAndSkipTheOwnUser) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  t.app->current_space = 5;
  // The space comes from app.current_space, which is why it is set first. User 2 becomes -2,
  // whereas role labels keep their positive ids.
  const auto mentions = collect_member_mentions(*t.app);
  ASSERT_EQ(mentions.size(), 3u);
  EXPECT_EQ(mentions[0], (IdLabel{-2, "Аня · @ann"}));
  EXPECT_EQ(mentions[2], (IdLabel{-4, "ева · @eve"}));
}
