/*
 * Pins down when an incoming message raises a notice or a desktop toast and what they say. The
 * text helpers for mentions and one-line cleaning are tested alone. The fixture then passes posts
 * to decide_message_alert, which returns nothing for a silenced message, or else a notice with an
 * optional toast. Tests edit the app's settings and server state directly between calls, and the
 * model is refreshed before each decision so that those edits count.
 */
#include "desktop/alerts.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "state/settings.h"

namespace {
struct MentionCase {
  const char* body;
  bool mentions;
};

TEST(MentionRule, OwnLoginHereAndEveryoneAsWholeTokensOnly) {
  // The own login matches in any letter case, "@here" and "@everyone" only in lower case. Letters,
  // digits, "_" and "@" hold a token together, so "@alice@work" is one token and no mention.
  // Cyrillic letters end a token, which leaves a clean "@alice" in "тест@alice".
  const MentionCase cases[] = {
      {"@Alice hi", true},
      {"(@alice)", true},
      {"привет,@ALICE!", true},
      {"@alice_2", false},
      {"@alice@work", false},
      {"mail@alice", false},  // the "@" is not the token's first character
      {"@@alice", false},
      {"@alicex", false},
      {"@here,", true},
      {"@everyone", true},
      {"@Here", false},
      {"@EVERYONE", false},
      {"@", false},
      {"", false},
      {"@алиса", false},  // Cyrillic letters only separate tokens
      {"тест@alice", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mentions_user(c.body, "alice"), c.mentions) << c.body;
}

TEST(MentionRule, AnEmptyOwnLoginMatchesNoBareAt) {
  // With an empty login the own mention would be just "@", so a lone "@" must not match. The
  // common words still do.
  EXPECT_FALSE(mentions_user("@ и @, всем", ""));
  EXPECT_TRUE(mentions_user("@here", ""));
}

TEST(NotificationLine, ControlCharactersBecomeSpacesAndFormatCharactersGo) {
  // The literals are split because a hex escape takes in all hex digits after it: "\x7fd" would be
  // read as one number. The newline, tab, DEL and U+0085 each become one space.
  EXPECT_EQ(notification_line("a\nb\tc\x7f"
                              "d\u0085e"),
            "a b c d e");
  // The direction override and the zero-width space vanish without leaving a gap, and so does the
  // invalid UTF-8 byte in the next check.
  EXPECT_EQ(notification_line("x\u202Ey\u200Bz"), "xyz");
  EXPECT_EQ(notification_line("bad\xff"
                              "byte"),
            "badbyte");
}

class MessageAlerts : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 1;
    app->server_state = sample_state();
    app->model.rebuild(app->server_state);
    // Gives the first sample person the login the mention cases are written for. The model is
    // rebuilt to pick it up.
    app->server_state["people"][0]["login"] = "alice";
    app->model.rebuild(app->server_state);
  }
  std::optional<MessageAlert> alert(const Json& post, std::int64_t room = 10, bool focused = false) {
    refresh_model(*app);
    return decide_message_alert(*app, post, room, focused);
  }
  // The leading 1 is the own user id set in SetUp; a level under another id would not apply.
  void set_level(std::int64_t room, Json level) { app->settings["notifications"]["1-" + std::to_string(room)] = level; }
  static Json post(std::string body, std::int64_t reply_to = 0) {
    return {{"uid", 2}, {"author", "Вера"}, {"body", std::move(body)}, {"reply_to", reply_to}};
  }
};

TEST_F(MessageAlerts, MentionsAndRepliesOnlyAtLevelOne) {
  set_level(10, 1);
  struct Case {
    Json post;
    bool notifies;
  };
  // The last case has neither "body" nor "reply_to", so missing fields must count as no mention
  // and no reply.
  const Case cases[] = {
      {post("@Alice hi"), true},
      {post("(@alice)"), true},
      {post("@alice_2"), false},
      {post("@alice@work"), false},
      {post("@Here"), false},
      {post("просто так"), false},
      {post("ответ без упоминания", 1), true},  // a reply to an own message
      {post("ответ другому", 3), false},
      {Json{{"uid", 2}, {"author", "Вера"}, {"filename", "a.png"}}, false},  // a file, no reply
  };
  for (const auto& c : cases) EXPECT_EQ(alert(c.post).has_value(), c.notifies) << c.post.dump();
}

TEST_F(MessageAlerts, StoredLevelsOutsideTheThreeNotifyLikeEveryMessage) {
  // A level of the wrong type, negative, fractional or too large for a signed 64-bit number (2^63)
  // must not silence a room by accident.
  for (Json level : {Json(3), Json(-1), Json("1"), Json(1.5), Json(std::uint64_t(1) << 63)}) {
    set_level(10, level);
    EXPECT_TRUE(alert(post("без упоминания"))) << level.dump();
  }
  set_level(10, 2);
  // Level 2 silences the room completely, even for a mention.
  EXPECT_FALSE(alert(post("@alice")));
  EXPECT_TRUE(alert(post("другой канал"), 11));  // levels are per room
}

TEST_F(MessageAlerts, SilencingRulesEachStopEverything) {
  struct Case {
    const char* what;
    std::function<void(AppState&)> change;
  };
  const Case cases[] = {
      {"game_silent in a game",
       [](AppState& a) {
         a.settings["game_silent"] = true;
         a.detected_game = "Игра";
       }},
      {"silent", [](AppState& a) { a.settings["silent"] = true; }},
      {"do not disturb", [](AppState& a) { a.settings["availability"] = 2; }},
      {"blocked author", [](AppState& a) { a.server_state["blocked"] = Json::array({2}); }},
      {"room not in the state", [](AppState& a) { a.server_state["rooms"] = Json::array(); }},
  };
  // Each round starts from clean settings and state and first proves that the message does notify.
  // The silence afterwards can then only come from the one change.
  for (const auto& c : cases) {
    app->settings = Json::object();
    app->server_state = sample_state();
    app->model.rebuild(app->server_state);
    app->detected_game.clear();
    ASSERT_TRUE(alert(post("привет")));
    c.change(*app);
    EXPECT_FALSE(alert(post("привет"))) << c.what;
  }
  // Not silenced: game_silent without a game, another availability, a string "2".
  app->settings = Json{{"game_silent", true}, {"availability", "2"}};
  app->server_state = sample_state();
  app->model.rebuild(app->server_state);
  app->detected_game.clear();
  EXPECT_TRUE(alert(post("привет")));
}

TEST_F(MessageAlerts, NoticeTextsAreCutWithTheEllipsisCountedIn) {
  const std::string b84(84, 'b'), b85(85, 'b');
  struct Case {
    Json post;
    std::string notice;
  };
  // A body of 84 letters stays whole and 85 become 84 plus the ellipsis. Authors are cut to 31
  // characters plus the sign, file names to 49. The spoiler that starts after the 85th letter
  // still hides everything, so it is looked for before the cut. Of the terminal sequence only the
  // escape character becomes a space, and "[31m" stays as text.
  const Case cases[] = {
      {post(b84), "Вера · " + b84},
      {post(b85), "Вера · " + std::string(84, 'b') + "…"},
      {post(b85 + "||спойлер||"), "Вера · [Спойлер]"},
      {Json{{"author", std::string(40, 'n')}, {"body", "x"}}, std::string(31, 'n') + "… · x"},
      {Json{{"author", "Вера"}, {"filename", std::string(50, 'f')}}, "Вера · " + std::string(49, 'f') + "…"},
      {Json{{"author", "Вера"}, {"filename", std::string(49, 'f')}}, "Вера · " + std::string(49, 'f')},
      {Json{{"author", "Вера"}}, "Вера · "},
      {Json{{"author", "Ве\nра"}, {"body", "две\nстроки\x1b[31m"}}, "Ве ра · две строки [31m"},
  };
  for (const auto& c : cases) {
    auto a = alert(c.post);
    ASSERT_TRUE(a) << c.post.dump();
    EXPECT_EQ(a->notice, c.notice);
  }
}

TEST_F(MessageAlerts, ToastOnlyWhenAllowedUnfocusedAndNotSharing) {
  EXPECT_FALSE(alert(post("привет"))->toast);  // "desktop" unset
  app->settings["desktop"] = true;
  EXPECT_FALSE(alert(post("привет"), 10, true)->toast);  // the window has the focus
  auto toast = alert(post("привет"))->toast;
  ASSERT_TRUE(toast);
  using Texts = std::pair<std::string, std::string>;
  // Without "preview_alert" the toast names neither the author nor the text.
  EXPECT_EQ(*toast, Texts("Kestrune", "Новое сообщение"));
  app->settings["preview_alert"] = true;
  EXPECT_EQ(*alert(post("||тайна||"))->toast, Texts("Вера", "[Спойлер]"));
  // A non-null capture handle is enough to count as sharing. The notice still appears in the app,
  // but the toast is withheld.
  app->screen_capture = opaque_handle<CaptureSession>();
  auto sharing = alert(post("привет"));
  ASSERT_TRUE(sharing);
  EXPECT_EQ(sharing->notice, "Вера · привет");
  EXPECT_FALSE(sharing->toast);
  app->screen_capture.reset();
}

TEST_F(MessageAlerts, NotifySetsTheNoticeAndQueuesNoToastWhileFocused) {
  app->settings["desktop"] = true;
  // "desktop" is on, so the reported focus is what keeps the toast queue empty.
  app->gui.window_focused = [] { return true; };
  refresh_model(*app);
  notify_incoming_message(*app, post("привет"), 10);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Вера · привет");
  EXPECT_FALSE(app->toast_queue);
}
}  // namespace
