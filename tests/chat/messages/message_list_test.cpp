/*
 * Checks the plan that decides for each message whether it gets a day separator, joins the message
 * before it, is hidden or carries the found marker. The plan depends only on its inputs, the
 * current time among them, and on the local time zone, so nothing is drawn. The fixture fills the
 * inputs and fixes the zone to Berlin, as days begin at local midnight. The last test also builds
 * a plan in two parts through a ListPlanState and compares it with one built in a single pass.
 */
#include "chat/messages/message_list.h"
#include "base/json_access.h"
#include "base/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

using nlohmann::json;

namespace {

// 2025-03-05 00:00:00 in Berlin (CET, UTC+1).
constexpr std::int64_t MIDNIGHT = 1741129200;
// Serves as the current time by default, which makes 5 March "today" in tests that pass no other
// time.
constexpr std::int64_t NOON = MIDNIGHT + 12 * 3600;

class MessageListPlan : public ::testing::Test {
 protected:
  ScopedTimeZone berlin_{"Europe/Berlin"};

  // "reply" is left out when it is 0, so ordinary messages test the missing field.
  static json message(std::int64_t id, std::int64_t uid, std::int64_t at, std::int64_t reply = 0) {
    json m = {{"id", id}, {"uid", uid}, {"at", at}, {"body", "x"}};
    if (reply) m["reply"] = reply;
    return m;
  }

  // The inputs hold pointers, so the blocked list is parked in a member that outlives the call.
  // The messages are often a temporary that ends with the calling statement; the rows are returned
  // by value and may be used after it.
  std::vector<ListRow> plan(const std::vector<json>& messages, std::string kind = "", bool forum = false,
                            json blocked = json::array(), std::int64_t now = NOON) {
    ListPlanInputs in;
    in.messages = &messages;
    blocked_ = std::move(blocked);
    in.blocked = &blocked_;
    in.forum = forum;
    in.list_kind = std::move(kind);
    in.now_unix = now;
    return plan_message_list(in);
  }

  json blocked_;
};

}  // namespace

TEST_F(MessageListPlan, OneAuthorStaysGroupedUpTo179SecondsApart) {
  // The gap counts from the previous message, not from the start of the group: 359 - 179 = 180
  // breaks it. The last message comes 2 seconds after one by the same author, but another author's
  // stands between them.
  const auto rows = plan({message(1, 7, NOON), message(2, 7, NOON + 179), message(3, 7, NOON + 359),
                          message(4, 8, NOON + 360), message(5, 7, NOON + 361)});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_FALSE(rows[0].grouped);
  EXPECT_TRUE(rows[1].grouped);
  EXPECT_FALSE(rows[2].grouped);  // 180 s after the previous one
  EXPECT_FALSE(rows[3].grouped);  // another author
  EXPECT_FALSE(rows[4].grouped);  // the author changed in between
}

TEST_F(MessageListPlan, LocalMidnightSeparatesDaysAndBreaksGroups) {
  // The first two are only 10 seconds apart and by one author, so midnight alone keeps them from
  // grouping.
  const auto rows = plan({message(1, 7, MIDNIGHT - 5), message(2, 7, MIDNIGHT + 5), message(3, 7, MIDNIGHT + 60)});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].day_separator);
  EXPECT_EQ(rows[0].day_label, "04.03.2025");
  EXPECT_TRUE(rows[1].day_separator);
  EXPECT_EQ(rows[1].day_label, "Сегодня");
  EXPECT_FALSE(rows[1].grouped);
  EXPECT_FALSE(rows[2].day_separator);
  EXPECT_TRUE(rows[2].grouped);
}

TEST_F(MessageListPlan, DaysFollowTheLocalZoneNotUtc) {
  // 23:30 UTC on 4 March is already 5 March in Berlin.
  const auto rows = plan({message(1, 7, MIDNIGHT + 1800)}, "", false, json::array(), NOON + 86400);
  // The current time is a day later here, so the label is a date; yesterday has no word of its
  // own.
  EXPECT_EQ(rows[0].day_label, "05.03.2025");
  ScopedTimeZone utc("UTC");
  const auto utc_rows = plan({message(1, 7, MIDNIGHT + 1800)}, "", false, json::array(), NOON + 86400);
  EXPECT_EQ(utc_rows[0].day_label, "04.03.2025");
}

TEST_F(MessageListPlan, TheDayOfEveryMessageIsFoundAcrossADaylightSavingChange) {
  // 30 March 2025: the clocks jump from 02:00 to 03:00.
  std::vector<json> messages;
  const std::int64_t start = 1743285600 - 3 * 3600;  // 29 March, 21:00
  // These three days touch four local dates, 29 March to 1 April, hence the four separators. 30
  // March has only 23 hours: counting 86400 seconds from its midnight would end at 01:00 on the
  // 31st. Steps of 1700 seconds put at least two messages into each hour, so such a mistake would
  // show.
  for (std::int64_t t = start; t < start + 3 * 86400; t += 1700) messages.push_back(message(t, 7, t));
  const auto rows = plan(messages, "", false, json::array(), start + 10 * 86400);
  int separators = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t day = local_day_number(json_i64(messages[i], "at"));
    const bool starts_day = i == 0 || day != local_day_number(json_i64(messages[i - 1], "at"));
    EXPECT_EQ(rows[i].day_separator, starts_day) << "message at " << json_i64(messages[i], "at");
    separators += rows[i].day_separator;
  }
  EXPECT_EQ(separators, 4);
}

TEST_F(MessageListPlan, RepliesForumsAndBlockedAuthorsFollowTheirRules) {
  // A reply by the same author right after their own message keeps its header.
  auto rows = plan({message(1, 7, NOON), message(2, 7, NOON + 10, 1)});
  EXPECT_FALSE(rows[1].grouped);

  // In a forum room nothing groups.
  rows = plan({message(1, 7, NOON), message(2, 7, NOON + 10)}, "", true);
  EXPECT_FALSE(rows[1].grouped);

  // A blocked author's message is skipped; the next message of the drawn author
  // still groups when it lies within the window of the skipped one.
  rows = plan({message(1, 7, NOON), message(2, 9, NOON + 100), message(3, 7, NOON + 250)}, "", false, json::array({9}));
  // Hidden messages keep their row, so row and message indices match. The third message is 250
  // seconds after the drawn one but 250 - 100 = 150 after the hidden one, which is below 180, so
  // it groups.
  EXPECT_FALSE(rows[0].hidden);
  EXPECT_TRUE(rows[1].hidden);
  EXPECT_TRUE(rows[2].grouped);
}

TEST_F(MessageListPlan, OnlyALocateListMarksItsLastMessage) {
  const std::vector<json> messages = {message(1, 7, NOON), message(2, 8, NOON + 1)};
  for (const char* kind : {"", "pins", "search", "thread", "locate"}) {
    const auto rows = plan(messages, kind);
    EXPECT_FALSE(rows[0].found_marker);
    EXPECT_EQ(rows[1].found_marker, std::string(kind) == "locate") << kind;
  }
}

TEST_F(MessageListPlan, MissingAndExtremeTimesNeitherFailNorGroup) {
  std::vector<json> messages = {json{{"id", 1}, {"uid", 7}}, message(2, 7, NOON), message(3, 7, INT64_MAX),
                                message(4, 7, INT64_MIN), json{{"id", 5}, {"uid", "7"}, {"at", 1.5}}};
  // A missing time counts as 0, the first day of 1970. The neighbouring extremes INT64_MAX and
  // INT64_MIN differ by more than an int64 can hold, so a plain subtraction would overflow.
  const auto rows = plan(messages);
  ASSERT_EQ(rows.size(), messages.size());
  EXPECT_TRUE(rows[0].day_separator);
  EXPECT_EQ(rows[0].day_label, "01.01.1970");
  EXPECT_TRUE(rows[1].day_separator);
  EXPECT_FALSE(rows[1].grouped);
  EXPECT_FALSE(rows[2].grouped);
}

TEST_F(MessageListPlan, PlanningAppendedMessagesGivesTheSamePlanAsPlanningTheWholeList) {
  std::vector<json> all;
  std::int64_t t = MIDNIGHT - 600;
  for (int i = 0; i < 60; ++i) {
    // Gaps are 100, 140, 180 or 4000 seconds, so some group and some do not. Author 8, who is
    // blocked, writes at odd multiples of 5, and every eleventh message is a reply.
    t += (i % 7 == 0) ? 4000 : 100 + (i % 3) * 40;
    all.push_back(message(i + 1, 7 + i % 2 * (i % 5 == 0), t, i % 11 == 0 ? 3 : 0));
  }
  const json blocked = json::array({8});
  // The splits cover a first part of one or two messages and a second part of just one.
  for (std::size_t split : {1u, 2u, 17u, 59u}) {
    for (const char* kind : {"", "locate"}) {
      std::vector<json> messages(all.begin(), all.begin() + split);
      ListPlanInputs in;
      in.messages = &messages;
      in.blocked = &blocked;
      in.list_kind = kind;
      in.now_unix = NOON;
      std::vector<ListRow> rows;
      ListPlanState state;
      extend_message_plan(in, state, rows);
      // `in` points at this vector, so assigning to it is how the plan sees the added messages;
      // the state remembers where it stopped. In a "locate" list the marker set on the last row of
      // the first part has to move to the new last row.
      messages = all;
      extend_message_plan(in, state, rows);
      const std::vector<ListRow> whole = plan_message_list(in);
      ASSERT_EQ(rows.size(), whole.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].day_separator, whole[i].day_separator) << split << " " << i;
        EXPECT_EQ(rows[i].day_label, whole[i].day_label);
        EXPECT_EQ(rows[i].grouped, whole[i].grouped) << split << " " << i;
        EXPECT_EQ(rows[i].hidden, whole[i].hidden);
        EXPECT_EQ(rows[i].found_marker, whole[i].found_marker) << split << " " << i << " " << kind;
      }
    }
  }
}
