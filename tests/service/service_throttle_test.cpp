// Guessing passwords, one-time codes and recovery keys: a few wrong tries,
// then every try (the right one too) is refused with the wait in words.
#include <gtest/gtest.h>

#include "loopback_service.h"
#include "raw_service_client.h"
#include "service_throttle.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {
// The trailing space belongs to the prefix: wait_in expects the number of seconds to start on the
// very next byte.
const std::string TOO_MANY = "Слишком много попыток. Попробуйте через ";

json login(const std::string& who, const std::string& password) {
  return {{"t", "login"}, {"login", who}, {"password", password}, {"name", ""}, {"otp", ""}};
}

// The refusal's text, or what came instead.
std::string answer_to(RawServiceClient& client, const json& request) {
  client.send_json(request);
  // Messages of type "online" and "state" can arrive ahead of the reply, so they are skipped. The
  // five seconds start anew for each message, not once for the whole wait.
  auto reply = client.next_json(5s);
  while (reply && (reply->value("t", "") == "online" || reply->value("t", "") == "state")) reply = client.next_json(5s);
  // Parentheses mark whatever is not an error, so a timeout or a reply such as "(ready)" can't be
  // mistaken for the text of a refusal.
  if (!reply) return "(nothing)";
  return reply->value("t", "") == "error" ? reply->value("message", "") : "(" + reply->value("t", "") + ")";
}

// The wait the refusal names, or -1 when it is no throttle refusal.
int wait_in(const std::string& refusal) {
  // The ending takes three bytes in UTF-8, one for the space and two for the Cyrillic letter.
  // Checking the length first keeps the substr below from reaching back into the prefix.
  if (refusal.rfind(TOO_MANY, 0) != 0 || refusal.size() < TOO_MANY.size() + 3) return -1;
  if (refusal.substr(refusal.size() - 3) != " с") return -1;
  // atoi stops at the space after the digits, so a refusal ending in "80 с" gives 80.
  return std::atoi(refusal.c_str() + TOO_MANY.size());
}
}  // namespace

TEST(AttemptThrottle, AKeyWaitsOnceItsWrongTriesFillTheWindowUntilTheOldestLeavesIt) {
  // Three wrong tries within 100 seconds fill the window.
  AttemptThrottle throttle(3, 100);
  struct Step {
    const char* what;
    std::int64_t at;
    bool fail;  // a wrong try at `at` before asking
    std::int64_t wait;
  };
  // The wait is the oldest counted try plus 100 minus now. With tries at 10, 20 and 30 it is 80 at
  // time 30 and 50 at time 60. At 110 the try made at 10 is exactly 100 old and no longer counts.
  // The try at 111 joins those at 20 and 30, which leaves 20 + 100 - 111 = 9.
  const Step steps[] = {
      {"a first mistake is free", 10, true, 0},          {"a second one too", 20, true, 0},
      {"the third fills the window", 30, true, 80},      {"the wait counts down", 60, false, 50},
      {"the oldest has left the window", 110, false, 0}, {"one more fills it again", 111, true, 9},
  };
  for (const auto& s : steps) {
    if (s.fail) throttle.failed("alice", s.at);
    EXPECT_EQ(throttle.wait_seconds("alice", s.at), s.wait) << s.what;
    EXPECT_EQ(throttle.wait_seconds("boris", s.at), 0) << "another key: " << s.what;
  }
  // Without this call alice would still wait 8 seconds at time 112, since the try at 20 counts
  // until 120.
  throttle.succeeded("alice");
  EXPECT_EQ(throttle.wait_seconds("alice", 112), 0) << "the right secret forgives";
}

TEST(AttemptThrottle, MadeUpKeysArePrunedOnceTheyLeaveTheWindow) {
  AttemptThrottle throttle(3, 100);
  // Each key fails once, at its own second, so by time 4999 only about a hundred keys still have a
  // try in the window. The bound of 2048 allows stale keys to linger for a while but not to pile
  // up to 5000.
  for (int i = 0; i < 5000; ++i) throttle.failed("login:" + std::to_string(i), i);
  EXPECT_LE(throttle.keys(), 2048u);
}

TEST(SignInThrottle, FiveWrongSecretsOfAnAccountHoldEvenTheRightOneBack) {
  struct Case {
    const char* what;
    bool signed_in;  // as alice first, and every try on that connection
    json wrong, right;
    std::string wrong_refusal;
  };
  // The one-time code case sends the same code as wrong and as right. There the test shows that
  // the answer turns from the wrong-code text into a wait.
  const Case cases[] = {
      {"passwords at sign-in", false, login("alice", "guess"), login("alice", "alice-pass-1"),
       "Неверный логин или пароль"},
      {"recovery keys",
       false,
       {{"t", "recover"}, {"login", "boris"}, {"password", "new-pass-99"}, {"otp", ""}, {"recovery", "GUESS"}},
       {{"t", "recover"},
        {"login", "boris"},
        {"password", "new-pass-99"},
        {"otp", ""},
        {"recovery", "BORIS-RECOVERY-0002"}},
       "Неверный ключ восстановления"},
      {"the password of a signed-in account",
       true,
       {{"t", "password"}, {"old", "guess"}, {"new", "new-pass-99"}, {"otp", ""}},
       {{"t", "password"}, {"old", "alice-pass-1"}, {"new", "new-pass-99"}, {"otp", ""}},
       "Неверный пароль"},
      {"one-time codes confirming two-factor sign-in",
       true,
       {{"t", "factor_confirm"}, {"otp", "000000"}},
       {{"t", "factor_confirm"}, {"otp", "000000"}},
       "Неверный код подтверждения"},
  };
  for (const auto& c : cases) {
    // A new service for each case, so that tries counted in one case don't shorten the next.
    LoopbackService service;
    RawServiceClient guesser(service.port(), service.ca_file());
    if (c.signed_in) {
      ASSERT_EQ(answer_to(guesser, login("alice", "alice-pass-1")), "(ready)") << c.what;
      // A code can only be confirmed after two-factor setup has begun, so this step comes before
      // the guesses.
      if (c.wrong.value("t", "") == "factor_confirm")
        ASSERT_EQ(answer_to(guesser, {{"t", "factor_begin"}, {"password", "alice-pass-1"}, {"otp", ""}}),
                  "(factor_setup)");
    }
    // Every try up to the limit, the last one included, must still get the ordinary refusal; the
    // wait shows only from the next request on.
    for (std::size_t i = 0; i < ACCOUNT_ATTEMPTS; ++i)
      ASSERT_EQ(answer_to(guesser, c.wrong), c.wrong_refusal) << c.what << ", try " << i + 1;
    const std::string refusal = answer_to(guesser, c.right);
    EXPECT_GT(wait_in(refusal), 0) << c.what << ": " << refusal;
    EXPECT_LE(wait_in(refusal), ATTEMPT_WINDOW_SECONDS) << c.what;
    // The other cases need a signed-in connection, so only these requests can be repeated as they
    // are on a fresh one.
    if (!c.signed_in) {
      // The account, not only the connection, waits.
      RawServiceClient other(service.port(), service.ca_file());
      EXPECT_GT(wait_in(answer_to(other, c.right)), 0) << c.what << " on a new connection";
    }
  }
}

TEST(SignInThrottle, AConnectionThatGuessesAcrossAccountsWaitsAndOtherAccountsSignInElsewhere) {
  LoopbackService service;
  RawServiceClient guesser(service.port(), service.ca_file());
  // Each guess names a different account, so no account collects more than one failure and only
  // the connection's own count can reach its limit.
  for (std::size_t i = 0; i < CONNECTION_ATTEMPTS; ++i)
    ASSERT_EQ(answer_to(guesser, login("nobody" + std::to_string(i), "guess")), "Неверный логин или пароль");
  EXPECT_GT(wait_in(answer_to(guesser, login("vera", "vera-pass-3"))), 0);
  // The same correct login passes here, which shows that the refusal above was held against the
  // guessing connection and not against vera's account.
  RawServiceClient vera(service.port(), service.ca_file());
  EXPECT_EQ(answer_to(vera, login("vera", "vera-pass-3")), "(ready)");
}
