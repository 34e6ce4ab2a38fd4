// Servers as their members meet them: leaving one, deleting one, joining
// by a pasted link, the message filter, the demo club's bot and its card
// buttons, and the demo community's own texts and rooms.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo_people.h"

namespace {

class ServersAndBots : public DemoPeople {
 protected:
  // Gives null for a post without a card, so a test can compare the result without checking for
  // the field first.
  static Json card_of(const Json& post) { return post["post"].value("card", Json()); }
};

// In UTF-8 a Cyrillic letter is made of bytes outside ASCII, so this can be put to the single
// bytes of a Russian text without a false match.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TEST_F(ServersAndBots, AMemberWhoLeavesLosesTheServerAndTheOthersSeeThemGo) {
  Client& alice = as("alice");
  Client& demo = as("demo");
  demo.send(space_action_request("leave", 1));
  EXPECT_FALSE(next_state(demo, [](const Json& s) { return !has_space(s, 1); }).is_null());
  // Alice must still have server 1 in the matching state: a state that lacked the whole server
  // would also list no demo among its members, and would prove nothing.
  const Json seen_by_alice = next_state(alice, [&](const Json& s) {
    for (const auto& m : s["members"])
      if (m["gid"] == 1 && m["uid"] == id_of("demo")) return false;
    return has_space(s, 1);
  });
  EXPECT_FALSE(seen_by_alice.is_null());

  // Alice owns server 1, so the same request that worked for demo is refused for her.
  alice.send(space_action_request("leave", 1));
  EXPECT_EQ(next(alice, "error")["message"], "Владелец не может покинуть сервер: передайте его или удалите");
}

TEST_F(ServersAndBots, OnlyTheOwnerDeletesAServerAndItGoesForEveryMember) {
  Client& boris = as("boris");
  Client& alice = as("alice");
  alice.send(space_action_request("drop_space", 2));
  EXPECT_EQ(next(alice, "error")["message"], "Удалить сервер может только владелец");
  // The poll gives room 20 something to lose; without it the check for empty polls below could
  // pass with nothing deleted. Waiting for the post makes sure the poll exists before the server
  // goes.
  boris.send(send_poll_message(20, "Играем?", {"Да", "Нет"}, 0));
  ASSERT_FALSE(next_post(boris, 20).is_null());
  boris.send(space_action_request("drop_space", 2));
  EXPECT_FALSE(next_state(boris, [](const Json& s) { return !has_space(s, 2); }).is_null());
  service_->with_model([](ServiceModel& m) {
    EXPECT_TRUE(m.community.polls.empty()) << "its polls go with its history";
    for (const auto& message : m.messages) EXPECT_NE(message.room, 20);
  });
  const Json state = next_state(alice, [](const Json& s) { return !has_space(s, 2); });
  ASSERT_FALSE(state.is_null());
  for (const auto& r : state["rooms"]) EXPECT_NE(r["gid"], 2) << "its rooms go with it";
  // Room 20 belonged to the deleted server. Both requests go out in this order, and the first
  // "history" that comes back is for room 10, which shows that the request for room 20 was not
  // answered with a history.
  alice.send(history_request(20));
  alice.send(history_request(10));
  EXPECT_EQ(next(alice, "history")["room"], 10) << "the deleted server's history is gone";
}

TEST_F(ServersAndBots, WhoeverSitsInAVoiceRoomOfALeftOrDeletedServerIsTakenOutOfTheCall) {
  Client& alice = as("alice");
  Client& boris = as("boris");
  Client& demo = as("demo");
  // Room 21 is in server 2 and room 12 in server 1, so the two removals below are independent. A
  // "voice" event with room 0 tells a client that it is in no call.
  alice.send(join_voice_request(21, false, false, false));  // boris's "Голосовая гостиная"
  EXPECT_EQ(next(alice, "voice")["room"], 21);
  demo.send(join_voice_request(12, false, false, false));
  EXPECT_EQ(next(demo, "voice")["room"], 12);

  demo.send(space_action_request("leave", 1));
  EXPECT_EQ(next(demo, "voice")["room"], 0) << "a member who left the server";
  // Alice sent nothing here: the owner's deletion alone has to take her out of room 21.
  boris.send(space_action_request("drop_space", 2));
  EXPECT_EQ(next(alice, "voice")["room"], 0) << "a guest of the deleted server";
}

TEST_F(ServersAndBots, ThePastedLinkJoinsLikeItsCode) {
  // The same code in four shapes: a full link, that link with white space around it, the kestrune
  // scheme with trailing slashes, and the bare code. Each must be reduced to GameNight202.
  const char* pasted[] = {
      "https://localhost:47601/download#join/GameNight202",
      "  https://localhost:47601/download#join/GameNight202\n",
      "kestrune://join/GameNight202//",
      "GameNight202",
  };
  for (const char* text : pasted) {
    // Vera is taken out of server 2 before each round, so that every join is a new one and not a
    // repeat by a member.
    service_->with_model([&](ServiceModel& m) { std::erase(m.spaces[1].members, m.user_by_login("vera")->id); });
    Client& vera = as("vera");
    vera.send(join_request(text));
    EXPECT_EQ(next(vera, "open")["space"], 2) << text;
  }
  // A link that ends right after "join/" carries no code and gets the answer for an unknown
  // invitation.
  as("vera").send(join_request("https://localhost:47601/download#join/"));
  EXPECT_EQ(next(as("vera"), "error")["message"], "Приглашение не найдено");
}

TEST_F(ServersAndBots, TheFilterStopsAPhraseWhateverItsLetterCase) {
  Client& alice = as("alice");
  Client& demo = as("demo");
  // The phrases are separated by a line break, so this sets two. Waiting until demo's state shows
  // a filter makes sure it is in force before the first message is sent.
  alice.send(automod_request(1, "казино\nFree Coins", Json::object()));
  ASSERT_FALSE(next_state(demo, [](const Json& s) { return !s["filters"].empty(); }).is_null());
  struct Case {
    const char* body;
    bool stopped;
  };
  // The phrase "казино" must also match "Казино" and "КАЗИНО!", so letter case is folded for
  // Cyrillic as well as Latin. "казна" shares only its first three letters with the phrase and
  // passes.
  const Case cases[] = {
      {"Казино рядом", true}, {"КАЗИНО!", true}, {"free coins тут", true},
      {"казна пуста", false}, {"Привет", false},
  };
  for (const auto& c : cases) {
    demo.send(send_request_message(10, c.body, 0));
    // A message ends either in an error or in a post in room 10. Accepting both lets one wait
    // settle each case, without waiting in vain for the other kind.
    const Json answer = demo.events().next([](const Json& e) {
      return EventLog::type_of(e) == "error" || (EventLog::type_of(e) == "post" && e.value("room", 0) == 10);
    });
    EXPECT_EQ(EventLog::type_of(answer) == "error", c.stopped) << c.body;
  }
}

TEST_F(ServersAndBots, TheClubBotAnswersItsCommandsWithACardWhoseButtonsWork) {
  Client& alice = as("alice");
  Client& boris = as("boris");
  boris.send(send_request_message(10, "/rules", 0));
  // Alice sees boris's own message first and the bot's answer second, so the order of these two
  // calls decides which post is which.
  const std::int64_t asked = next_post(alice, 10)["id"];
  const Json answer = next_post(alice, 10);
  ASSERT_FALSE(answer.is_null());
  EXPECT_EQ(answer["post"]["bot"], 1);
  EXPECT_EQ(answer["post"]["author"], "Кестрел-бот");
  EXPECT_EQ(answer["post"]["reply"], asked);
  EXPECT_EQ(answer["post"]["body"], "Правила клуба: уважайте друг друга, не спамьте и помогайте новичкам.");
  const Json card = card_of(answer);
  EXPECT_EQ(card["title"], "Кестрел-бот");
  // The second field of the card names the person who asked, here boris.
  EXPECT_EQ(card["fields"][1]["value"], "Борис Петров");
  Json labels = Json::array();
  for (const auto& b : card["buttons"]) labels.push_back(b["label"]);
  EXPECT_EQ(labels, Json::array({"/help", "/rules", "/events"}));

  // A press answers the pressed command for whoever pressed it.
  alice.send(bot_button_request(answer["id"], 10, card["buttons"][0]["id"]));
  EXPECT_FALSE(next(alice, "button_sent").is_null());
  const Json help = next_post(alice, 10);
  EXPECT_EQ(help["post"]["body"], "Привет, Алиса Смирнова! Я бот клуба. Нажмите кнопку или наберите команду.");
  EXPECT_EQ(help["post"]["author"], "Кестрел-бот");

  // A button the card never offered, or a message that is no card, does nothing.
  for (const auto& [message, action] : {std::pair<Json, Json>{answer["id"], "/drop"}, {asked, "/help"}}) {
    alice.send(bot_button_request(message, 10, action));
    EXPECT_EQ(next(alice, "error")["message"], "Эта кнопка больше не работает") << action;
  }
  // A command in the middle of a text is no command.
  boris.send(send_request_message(10, "а /rules в середине не команда", 0));
  boris.send(typing_request(10));  // handled after it, so it reaches alice after any answer
  ASSERT_EQ(next(alice, "typing")["user"], id_of("boris"));
  // Two bot posts are expected in the whole log: the answer to "/rules" and the answer to the
  // pressed "/help". The two refused presses and the command inside a text must add none.
  std::size_t bot_posts = 0;
  for (const auto& e : alice.events().all())
    bot_posts += EventLog::type_of(e) == "post" && e["post"].is_object() && e["post"].value("bot", 0) == 1;
  EXPECT_EQ(bot_posts, 2u);
}

TEST_F(ServersAndBots, TheClubBotGreetsWhoeverJoins) {
  Client& alice = as("alice");
  // The demo community already has vera in server 1; taking her out first makes the join below a
  // real one, which the bot greets.
  service_->with_model([](ServiceModel& m) { std::erase(m.spaces[0].members, m.user_by_login("vera")->id); });
  std::string code;
  service_->with_model([&](ServiceModel& m) { code = space_invite_code(m, 1); });
  as("vera").send(join_request(code));
  const Json greeting = next_post(alice, 10);
  EXPECT_EQ(greeting["post"]["body"],
            "Добро пожаловать в Кестрел-клуб, Вера Кузнецова! Наберите /help, чтобы узнать, что я умею.");
  EXPECT_EQ(greeting["post"]["bot"], 1);
}

TEST_F(ServersAndBots, TheDemoCommunitySpeaksRussianAndItsRoomsNeedNoCategory) {
  Client& alice = as("alice");
  alice.send(create_space_request("Орбита"));
  // A state with four servers already holds the new one, so its name and rooms go through the
  // checks below together with the demo ones.
  const Json state = next_state(alice, [](const Json& s) { return s["spaces"].size() >= 4; });
  ASSERT_FALSE(state.is_null());
  auto latin = [](const std::string& text) { return std::any_of(text.begin(), text.end(), is_ascii_letter); };
  for (const auto& p : state["people"]) EXPECT_FALSE(latin(p["name"])) << p["name"];
  for (const auto& s : state["spaces"]) EXPECT_FALSE(latin(s["name"])) << s["name"];
  for (const auto& r : state["rooms"]) {
    EXPECT_FALSE(latin(r["name"]) || latin(r["topic"])) << r.dump();
    EXPECT_EQ(r["category"], "") << r["name"];
  }
  for (std::int64_t room : {10, 11, 20}) {
    alice.send(history_request(room));
    for (const auto& m : next(alice, "history", room)["list"]) EXPECT_FALSE(latin(m["body"])) << m["body"];
  }
}
