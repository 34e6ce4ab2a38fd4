// Polls and threads as two people in the club meet them: the poll record
// the message list draws, one vote a person, the closed poll's results,
// and the replies count under a thread's first message.
#include <gtest/gtest.h>

#include "demo_people.h"

namespace {

// Plays polls and threads through between signed-in demo people: one acts, and the result is read
// from the event log of another. The first as() call for a name signs that person in, and later
// calls return the same client. Boris therefore has to be signed in before publish(), which waits
// for the post in his log. Each wait moves on past the event it returns, so every post a test
// causes is taken before the next one is expected.
class PollsAndThreads : public DemoPeople {
 protected:
  // Alice publishes the poll in "общий"; boris's copy of the post.
  Json publish(const std::vector<std::string>& choices, const std::string& question = "Второй опрос?") {
    as("alice").send(send_poll_message(10, question, choices, 0));
    return next_post(as("boris"), 10);
  }
  // Keeps the order in which the record lists the votes, so comparisons with it depend on that
  // order. A record without "votes" gives an empty list.
  static std::vector<std::pair<std::int64_t, std::int64_t>> votes_of(const Json& post) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& v : post["post"].value("votes", Json::array())) out.emplace_back(v["choice"], v["uid"]);
    return out;
  }
};

}  // namespace

TEST_F(PollsAndThreads, APublishedPollReachesEveryoneWithItsChoicesAndNoVotes) {
  as("boris");
  const Json post = publish({" Да ", "Нет"});
  ASSERT_FALSE(post.is_null());
  EXPECT_TRUE(post.value("new", false));
  EXPECT_EQ(post["post"]["body"], "Второй опрос?");
  // The choice was sent as " Да ", so this also checks that surrounding spaces are cut off.
  EXPECT_EQ(post["post"]["choices"], Json::array({"Да", "Нет"}));
  EXPECT_EQ(post["post"]["votes"], Json::array());
  EXPECT_EQ(post["post"]["closed"], false);
  // And so it is in the history that a later visitor loads.
  as("vera").send(history_request(10));
  const Json history = next(as("vera"), "history", 10);
  EXPECT_EQ(history["list"].back()["choices"], Json::array({"Да", "Нет"}));
}

TEST_F(PollsAndThreads, EachPersonHoldsOneVoteThatMovesOrIsTakenBack) {
  as("boris");
  // The event's "id" is the message id, which is what a vote refers to.
  const std::int64_t poll = publish({"Да", "Нет"})["id"];
  const std::int64_t alice = id_of("alice"), boris = id_of("boris");
  struct Step {
    const char* who;
    std::int64_t choice;
    std::vector<std::pair<std::int64_t, std::int64_t>> votes;  // (choice, uid) after the step
  };
  // Each step starts from the votes the one before left. Boris moves from choice 0 to 1, which
  // leaves two votes rather than three; his second vote for 1 then leaves only alice's.
  const Step steps[] = {
      {"boris", 0, {{0, boris}}},
      {"alice", 1, {{0, boris}, {1, alice}}},
      {"boris", 1, {{1, alice}, {1, boris}}},  // moved, not doubled
      {"boris", 1, {{1, alice}}},              // the same choice again takes it back
  };
  for (const auto& s : steps) {
    as(s.who).send(vote_request(10, poll, s.choice));
    const Json post = next_post(as("boris"), 10);
    ASSERT_FALSE(post.is_null()) << s.who;
    // The default is true, so an update that lacks the flag fails as well: a vote changes a known
    // message and must not look like a new one.
    EXPECT_FALSE(post.value("new", true));
    EXPECT_EQ(votes_of(post), s.votes) << s.who << " votes " << s.choice;
  }
}

TEST_F(PollsAndThreads, AClosedPollKeepsItsResultsAndTakesNoMoreVotes) {
  as("boris");
  const std::int64_t poll = publish({"Да", "Нет"})["id"];
  as("boris").send(vote_request(10, poll, 0));
  // Waits until the vote is counted, so it is part of the results when the poll closes.
  ASSERT_FALSE(next_post(as("boris"), 10).is_null());

  as("boris").send(message_action_request("end_poll", 10, poll));
  EXPECT_EQ(next(as("boris"), "error")["message"], "Недостаточно прав") << "only its author or a moderator ends it";
  as("alice").send(message_action_request("end_poll", 10, poll));
  // Boris's refused attempt produced no post, so the next one he receives is the closing by alice.
  const Json closed = next_post(as("boris"), 10);
  EXPECT_EQ(closed["post"]["closed"], true);
  EXPECT_EQ(votes_of(closed), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, id_of("boris")}}));

  as("alice").send(vote_request(10, poll, 1));
  EXPECT_EQ(next(as("alice"), "error")["message"], "Опрос завершён");
}

TEST_F(PollsAndThreads, APollTheServiceCannotTakeIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string question;
    std::vector<std::string> choices;
    const char* refusal;
  };
  // Blank choices are dropped before counting: "Да", "  " and "" leave one, below the minimum of
  // two. A question of spaces alone counts as empty.
  const Case cases[] = {
      {"one choice", "Идём?", {"Да", "  ", ""}, "В опросе должно быть от 2 до 8 вариантов"},
      {"nine choices", "Когда?", std::vector<std::string>(9, "в 19:00"), "В опросе должно быть от 2 до 8 вариантов"},
      {"no question", "  ", {"Да", "Нет"}, "Вопрос опроса: от 1 до 300 символов"},
      {"a choice of 101 letters", "Кто?", {"Я", std::string(101, 'a')}, "Вариант ответа длиннее 100 символов"},
  };
  Client& alice = as("alice");
  for (const auto& c : cases) {
    alice.send(send_poll_message(10, c.question, c.choices, 0));
    EXPECT_EQ(next(alice, "error")["message"], c.refusal) << c.what;
  }
  // Eight choices of 100 Cyrillic letters each are just inside.
  std::string hundred;
  // Each "я" takes two bytes in UTF-8, so a choice is 200 bytes long and passes only if the limit
  // of 100 counts letters.
  for (int i = 0; i < 100; ++i) hundred += "я";
  alice.send(send_poll_message(10, "Кто?", std::vector<std::string>(8, hundred), 0));
  // All eight choices are the same text, so the count also shows that equal choices are not
  // merged.
  EXPECT_EQ(next_post(alice, 10)["post"]["choices"].size(), 8u);
}

TEST_F(PollsAndThreads, ARootCountsItsRepliesAndTheThreadListsThem) {
  Client& alice = as("alice");
  Client& boris = as("boris");
  alice.send(send_request_message(10, "Тема: настолки", 0));
  const std::int64_t root = next_post(boris, 10)["id"];
  // Alice receives her own message too. Left in her log, it would be taken for the first answer in
  // the loop below.
  ASSERT_EQ(next_post(alice, 10)["id"], root);
  for (const char* answer : {"Я за!", "Во сколько?"}) {
    boris.send(send_request_message(10, answer, root));
    ASSERT_FALSE(next_post(alice, 10).is_null());
  }
  alice.send(history_request(10));
  const Json history = next(alice, "history", 10);
  // Stays -1 if the root is not in the history, which differs from a root with no replies.
  std::int64_t replies = -1;
  for (const auto& m : history["list"])
    if (m["id"] == root) replies = m["replies"];
  EXPECT_EQ(replies, 2);

  alice.send(thread_request(10, root));
  const Json thread = next(alice, "thread", 10);
  // The root comes first, followed by its two answers from oldest to newest.
  ASSERT_EQ(thread["list"].size(), 3u);
  EXPECT_EQ(thread["list"][0]["id"], root);
  EXPECT_EQ(thread["list"][2]["body"], "Во сколько?");
  // Asks for what precedes the last answer, which leaves the root and "Я за!".
  alice.send(thread_before_request(10, root, thread["list"][2]["id"]));
  EXPECT_EQ(next(alice, "thread", 10)["list"].size(), 2u) << "an older page holds what came before";
}
