/*
 * Checks the decisions behind a message row as plain values: colours, widths, texts, button counts
 * and the JSON requests that clicks lead to. No frame is drawn; the functions take numbers, JSON
 * or an AppState and return a result that is compared whole, so an extra key in a request fails
 * too. Tests that look up rooms or members first assign server_state and then call model.rebuild,
 * in that order, because the rebuild reads the state it is given.
 */
#include "chat/messages/message_elements.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "chat/messages/message_actions.h"
#include "chat/messages/message_list.h"
#include "chat/messages/rich_message.h"
#include "ui/theme.h"

using nlohmann::json;

// The limits come from both sides of 450: 449 leaves 449 - 260 = 189 for the name, while 450
// leaves 450 - 320 = 130. The result stays between 66 and 300 however narrow or wide the row is.
TEST(MessageHeader, TheNameMayTakeLessRoomOnceTheRowIsWide) {
  EXPECT_EQ(header_name_max_width(449.0f), 189.0f);
  EXPECT_EQ(header_name_max_width(450.0f), 130.0f);
  EXPECT_EQ(header_name_max_width(100.0f), 66.0f);
  EXPECT_EQ(header_name_max_width(2000.0f), 300.0f);
  EXPECT_EQ(header_name_max_width(386.0f), 126.0f);
}

TEST(MessageHeader, TheNameColourFollowsBotRankRoleAndSelf) {
  struct Case {
    NameColorInputs in;
    ImU32 colour;
  };
  // The first rule that applies wins: bot, then rank 2 or 1, then role, then self, then plain
  // text. A role colour is not used raw as an index: 9 picks entry 1 and -4 picks entry 0.
  const std::vector<Case> cases = {
      {{true, 2, true, 3, true}, rgb(0x50D7A1)},  // a bot with an owner rank is still green
      {{false, 1, true, 3, false}, theme_accent_color()}, {{false, 2, false, 0, true}, rgb(0xFFC787)},
      {{false, 0, true, 9, false}, MEMBER_COLORS[1]},     {{false, 0, true, -4, false}, MEMBER_COLORS[0]},
      {{false, 0, false, 0, false}, TEXT_BRIGHT},         {{false, 0, false, 0, true}, rgb(0xA6A0FF)},
      {{false, 5, true, 3, true}, rgb(0xA6A0FF)},  // an unknown rank ignores roles
  };
  for (const auto& c : cases) EXPECT_EQ(header_name_color(c.in), c.colour);
}

TEST(MessageQuote, AQuoteIsCutAfter59CharactersOrHiddenWhenItHoldsASpoiler) {
  EXPECT_EQ(reply_quote_text("a||b||c"), "[Спойлер]");
  EXPECT_EQ(reply_quote_text("||"), "[Спойлер]");
  // The last letter takes two bytes in UTF-8, so this is 59 characters in 60 bytes; a limit
  // counted in bytes would cut it. One more character makes the quote keep the first 59 and end in
  // an ellipsis.
  const std::string s59 = std::string(58, 'x') + "ж";
  EXPECT_EQ(reply_quote_text(s59), s59);
  EXPECT_EQ(reply_quote_text(s59 + "y"), s59 + "…");
  EXPECT_EQ(reply_quote_text(""), "");
}

TEST(MessageReactions, EntriesGroupByEmojiInFirstSeenOrder) {
  const std::int64_t own = 5;
  const json reactions = json::array({{{"emoji", "A"}, {"uid", own}},
                                      {{"emoji", "A"}, {"uid", 9}},
                                      {{"emoji", "B"}, {"uid", 9}},
                                      {{"uid", 9}},
                                      {{"emoji", 3}, {"uid", own}}});
  const std::vector<ReactionGroup> groups = group_reactions(reactions, own);
  // The entry without an emoji and the one whose emoji is a number share the empty-text group. The
  // own user sent one of those two, hence a count of 2 and the own flag.
  const std::vector<ReactionGroup> expected = {{"A", 2, true}, {"B", 1, false}, {"", 2, true}};
  EXPECT_EQ(groups, expected);
  EXPECT_EQ(reaction_chip_text(groups[0]), "A  2");
  EXPECT_TRUE(group_reactions(json::object(), own).empty());
  EXPECT_EQ(reaction_request(10, 77, "A"), (json{{"t", "react"}, {"room", 10}, {"id", 77}, {"emoji", "A"}}));
}

TEST(MessageThreadLink, TopicsAndAnsweredMessagesLinkToTheirThread) {
  EXPECT_EQ(thread_link_text(json{{"replies", 3}}, false, 0), "Ответы · 3");
  EXPECT_EQ(thread_link_text(json{{"replies", 3}}, true, 0), "Обсудить тему · 3");
  // In a forum a message that answers nothing is a topic and is linked even with 0 replies.
  // Elsewhere, and for answers in a forum, the link needs replies of its own, and a count given as
  // a string is no count.
  EXPECT_EQ(thread_link_text(json::object(), true, 0), "Обсудить тему · 0");
  EXPECT_EQ(thread_link_text(json{{"reply", 4}}, true, 0), std::nullopt);
  EXPECT_EQ(thread_link_text(json{{"reply", 4}, {"replies", 1}}, true, 0), "Ответы · 1");
  EXPECT_EQ(thread_link_text(json{{"replies", 3}}, false, 12), std::nullopt);
  EXPECT_EQ(thread_link_text(json{{"replies", "3"}}, false, 0), std::nullopt);
}

TEST(MessageEmotes, OnlyAnEmoteOfTheCurrentSpaceWithTheExactNameMatches) {
  const json emotes = json::array({{{"gid", 2}, {"name", "wave"}, {"image", "x"}},
                                   {{"gid", 1}, {"name", "wave"}, {"image", "y"}},
                                   {{"gid", 1}, {"name", "wave"}, {"image", "z"}}});
  const json* found = find_space_emote(emotes, 1, ":wave:");
  ASSERT_NE(found, nullptr);
  // Two emotes share space 1 and the name, and the earlier entry wins.
  EXPECT_EQ((*found)["image"], "y");
  EXPECT_EQ(find_space_emote(emotes, 1, ":Wave:"), nullptr);
  EXPECT_EQ(find_space_emote(emotes, 1, ":wave: "), nullptr);
  EXPECT_EQ(find_space_emote(emotes, 3, ":wave:"), nullptr);
  EXPECT_EQ(find_space_emote(json(nullptr), 1, ":wave:"), nullptr);
}

TEST(MessageSpoilers, EachMessageBodyKeepsItsOwnFlag) {
  const json a = {{"id", 1}, {"rid", 2}};
  const json b = {{"id", 1}, {"rid", 3}};
  EXPECT_NE(spoiler_key(a, "||x||"), spoiler_key(b, "||x||"));
  EXPECT_NE(spoiler_key(a, "||x||"), spoiler_key(a, "||y||"));
  // The key depends on the message's ids and the text passed in, not on the "body" field, so two
  // texts of one message can be revealed separately.
  EXPECT_EQ(spoiler_key(a, "||x||"), spoiler_key(json{{"id", 1}, {"rid", 2}, {"body", "other"}}, "||x||"));
  const std::uint64_t key = spoiler_key(json{{"id", 901}, {"rid", 902}}, "||z||");
  AppState app;
  EXPECT_FALSE(spoilers_revealed(app, key));
  flip_spoilers(app, key);
  EXPECT_TRUE(spoilers_revealed(app, key));
  flip_spoilers(app, key);
  EXPECT_FALSE(spoilers_revealed(app, key));
}

TEST(MessageActions, TheStripShowsFewerButtonsOnNarrowAndGroupedRows) {
  EXPECT_EQ(action_button_count(false, 450.0f), 3);
  EXPECT_EQ(action_button_count(false, 449.0f), 2);
  EXPECT_EQ(action_button_count(true, 900.0f), 1);
  const ImRect wide = action_strip_rect(false, ImVec2(10, 100), 600.0f, 80.0f);
  // Each button takes 33 pixels, so three need 99 and two need 66. The strip ends 5 pixels inside
  // the row's right edge.
  EXPECT_EQ(wide.Min.x, 10 + 600 - 5 - 99);
  EXPECT_EQ(wide.Max.x, 10 + 600 - 5);
  EXPECT_EQ(wide.GetHeight(), 28.0f);
  const ImRect narrow = action_strip_rect(false, ImVec2(0, 0), 449.0f, 80.0f);
  EXPECT_EQ(narrow.GetWidth(), 66.0f);
  const ImRect grouped = action_strip_rect(true, ImVec2(10, 100), 900.0f, 20.0f);
  // A grouped row has its strip at the left instead: it starts 12 pixels in (10 + 12 = 22), is 34
  // wide and is as low as the row itself.
  EXPECT_EQ(grouped.Min.x, 22.0f);
  EXPECT_EQ(grouped.Max.x, 56.0f);
  EXPECT_EQ(grouped.GetHeight(), 20.0f);
}

TEST(MessageActions, ReplyInAForumOpensThePostsThread) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.current_room = 10;
  app.server_state = json{{"rooms", json::array({{{"id", 10}, {"forum", 1}}, {{"id", 11}}})}};
  app.model.rebuild(app.server_state);
  // A message that answers another opens the thread of the one it answers (42). With "reply" zero
  // or absent it is the root itself, so its own id (50) is used.
  EXPECT_EQ(forum_reply_request(app, json{{"id", 50}, {"reply", 42}}),
            (json{{"t", "thread"}, {"room", 10}, {"id", 42}}));
  EXPECT_EQ(forum_reply_request(app, json{{"id", 50}, {"reply", 0}}),
            (json{{"t", "thread"}, {"room", 10}, {"id", 50}}));
  EXPECT_EQ(forum_reply_request(app, json{{"id", 50}}), (json{{"t", "thread"}, {"room", 10}, {"id", 50}}));
  app.current_room = 11;
  EXPECT_EQ(forum_reply_request(app, json{{"id", 50}}), std::nullopt);
  app.current_room = 12;  // not in the state: an ordinary reply
  EXPECT_EQ(forum_reply_request(app, json{{"id", 50}}), std::nullopt);
}

TEST(MessageActions, TheAuthorsRankComesFromTheirMembershipInTheCurrentSpace) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.current_space = 3;
  app.server_state = json{{"members", json::array({{{"gid", 2}, {"uid", 7}, {"role", 2}},
                                                   {{"gid", 3}, {"uid", 7}, {"role", 1}},
                                                   {{"gid", 3}, {"uid", 8}}})}};
  app.model.rebuild(app.server_state);
  // User 7 also has rank 2 in space 2, which must not leak into space 3. A membership without a
  // role and no membership at all both give 0.
  EXPECT_EQ(author_rank_in_space(app, 7), 1);
  EXPECT_EQ(author_rank_in_space(app, 8), 0);
  EXPECT_EQ(author_rank_in_space(app, 9), 0);
}

TEST(MessageListLoadOlder, AThreadAsksForItsOwnOlderPageAndHistoryForTheRooms) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.current_room = 10;
  app.room_messages = {json{{"id", 500}}, json{{"id", 501}}};
  // The page is bounded by the first loaded message, so room_messages has to be ordered oldest
  // first. Id 0 means that no thread is open.
  EXPECT_EQ(load_older_request(app), (json{{"t", "history"}, {"room", 10}, {"id", 0}, {"before", 500}}));
  app.thread_root = 42;
  EXPECT_EQ(load_older_request(app), (json{{"t", "thread"}, {"room", 10}, {"id", 42}, {"before", 500}}));
}
