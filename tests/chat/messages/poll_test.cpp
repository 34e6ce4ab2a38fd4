/*
 * Checks how the votes of a poll become shares, voter lists and footer text, and how the drawn
 * poll answers a click. The first tests need no frame: they pass JSON to poll_results and its
 * shares to the text helpers. The others draw the poll in a headless frame and judge it by the
 * requests queued or by the area painted in the highlight colour. A click test draws one frame
 * first, so that the rows have been laid out when the click arrives.
 */
#include "chat/messages/poll.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// The third choice is a number instead of a string, so each poll built here also carries a
// malformed choice.
json poll_message(json votes, bool closed = false) {
  return json{{"id", 77},
              {"body", "Когда?"},
              {"choices", json::array({"Сегодня", "Завтра", 5})},
              {"votes", std::move(votes)},
              {"closed", closed}};
}
}  // namespace

TEST(PollResults, SharesCountEveryVoteAndMarkTheOwnChoice) {
  const json votes = json::array({{{"choice", 0}, {"uid", 1}},
                                  {{"choice", 0}, {"uid", 2}},
                                  {{"choice", 0}, {"uid", 5}},
                                  {{"choice", 1}, {"uid", 3}}});
  // Three of the four votes go to choice 0, giving 0.75 and "75%"; one of them is from user 5,
  // which makes that choice `mine`.
  const PollResults results = poll_results(poll_message(votes), 5);
  ASSERT_EQ(results.choices.size(), 3u);
  EXPECT_EQ(results.total, 4u);
  EXPECT_EQ(poll_percent_text(results.choices[0].share), "75%");
  EXPECT_EQ(poll_percent_text(results.choices[1].share), "25%");
  EXPECT_EQ(poll_percent_text(results.choices[2].share), "0%");
  EXPECT_TRUE(results.choices[0].mine);
  EXPECT_FALSE(results.choices[1].mine);
  EXPECT_EQ(results.choices[0].voters, (std::vector<std::int64_t>{1, 2, 5}));
  // A choice that is not a string has no text but keeps its place, so vote indices still point at
  // the right choices.
  EXPECT_EQ(results.choices[2].text, "");
  EXPECT_EQ(poll_footer_text(results), "Открытое голосование · Голосов 4");
}

TEST(PollResults, APollWithoutVotesShowsZeroEverywhere) {
  // With neither "votes" nor "closed" the poll counts as open, and a total of 0 must give a share
  // of 0, not a division by zero.
  const PollResults results = poll_results(json{{"choices", json::array({"a", "b"})}}, 5);
  EXPECT_EQ(results.total, 0u);
  for (const PollChoice& c : results.choices) EXPECT_EQ(poll_percent_text(c.share), "0%");
  EXPECT_EQ(poll_footer_text(results), "Открытое голосование · Голосов 0");
  EXPECT_EQ(poll_footer_text(poll_results(poll_message(json::array(), true), 5)), "Опрос завершён · Голосов 0");
  // Percentages round to the nearest whole number, so an even split in three would show 33% three
  // times.
  EXPECT_EQ(poll_percent_text(1.0 / 3.0), "33%");
  EXPECT_EQ(poll_percent_text(2.0 / 3.0), "67%");
}

TEST(PollResults, VotesForUnknownChoicesCountInTheTotalOnly) {
  // 7 and -1 are out of range and "0" is a string, which is not converted to choice 0. All three
  // still count in the total, so the one valid vote is 1 of 4.
  const json votes = json::array(
      {{{"choice", 7}, {"uid", 1}}, {{"choice", -1}, {"uid", 1}}, {{"choice", "0"}}, {{"choice", 1}, {"uid", 2}}});
  const PollResults results = poll_results(poll_message(votes), 5);
  EXPECT_EQ(results.total, 4u);
  EXPECT_EQ(poll_percent_text(results.choices[1].share), "25%");
  EXPECT_TRUE(results.choices[0].voters.empty());
}

class PollFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queued vote takes its "room" from here.
    app().current_room = 10;
    app().own_uid = 5;
    app().is_online = true;
  }
  AppState& app() { return *t_.app; }
  ScreenTestApp t_;
  HeadlessFrame ui_;
};

TEST_F(PollFrame, AClickOnAChoiceQueuesTheVoteForIt) {
  const json message = poll_message(json::array());
  const auto draw = [&] { draw_poll(app(), message, 400.0f); };
  ui_.frame(draw);
  // Rows are 37 px high with the kit's 6 px between items: the second one starts at 43.
  ui_.click_at(ImVec2(200, 60), draw);
  const std::vector<json> sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // y = 60 lies in the second row, from 43 to 80, hence choice 1.
  EXPECT_EQ(sent[0], (json{{"t", "vote"}, {"room", 10}, {"id", 77}, {"choice", 1}}));
}

TEST_F(PollFrame, AClosedPollShowsItsResultsButSendsNothing) {
  const json message = poll_message(json::array({{{"choice", 0}, {"uid", 1}}}), true);
  const auto draw = [&] { draw_poll(app(), message, 400.0f); };
  ui_.frame(draw);
  // The result bar of the only voted choice covers its whole row.
  const ImRect bar = ui_.bounds_of(theme_color(ThemeRole::selected));
  EXPECT_NEAR(bar.GetWidth(), 400.0f, 1.0f);
  EXPECT_LT(bar.Max.y, 40.0f);
  // y = 20 is inside the first row, so only the closed state keeps a vote from being queued.
  ui_.click_at(ImVec2(200, 20), draw);
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(PollFrame, ThreeVotesOfFourFillThreeQuartersOfTheRow) {
  // Choice 0 gets no votes, so the highlight has to start below the first row. The bounds enclose
  // the bars of both other choices, and the wider one sets the width: 460 * 0.75 = 345 px against
  // 115.
  const json votes = json::array({{{"choice", 1}, {"uid", 1}},
                                  {{"choice", 1}, {"uid", 2}},
                                  {{"choice", 1}, {"uid", 3}},
                                  {{"choice", 2}, {"uid", 4}}});
  const json message = poll_message(votes);
  ui_.frame([&] { draw_poll(app(), message, 600.0f); });
  // The row is at most 460 px wide.
  const ImRect bars = ui_.bounds_of(theme_color(ThemeRole::selected));
  EXPECT_GT(bars.Min.y, 37.0f);
  EXPECT_NEAR(bars.GetWidth(), 460.0f * 0.75f, 1.0f);
}
