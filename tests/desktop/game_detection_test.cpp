/*
 * Checks how the foreground process becomes a game label and how that label reaches the server.
 * The matching rules are tested as a plain function. The fixture then runs whole update_app frames
 * with a fixed process name, moves the clock between them and keeps the request queue at one slot,
 * so a refused send is easy to provoke.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "app/update.h"
#include "state/settings.h"
#include "ui/headless_frame.h"

namespace {
using namespace std::chrono_literals;

TEST(MatchGameProcess, FirstEntryWithTheExactNameGivesItsTrimmedLabel) {
  // Order matters: "game.exe" is listed twice and the first entry wins. Labels are trimmed and cut
  // to 40 characters, so 50 letters give 40. The entry without "exe" must not match an empty
  // process name.
  const Json settings{{"games",
                       {{{"exe", "game.exe"}, {"label", "  Танки \t"}},
                        {{"exe", "game.exe"}, {"label", "Вторая"}},
                        {{"exe", "LOUD.EXE"}, {"label", "Громкая"}},
                        {{"exe", "long.exe"}, {"label", std::string(50, 'x')}},
                        {{"exe", "blank.exe"}, {"label", "   "}},
                        {{"label", "без имени"}}}}};
  struct Case {
    const char* name;
    std::string label;
  };
  const Case cases[] = {
      {"game.exe", "Танки"},
      {"loud.exe", ""},  // the list's names are compared as stored
      {"LOUD.EXE", "Громкая"},
      {"long.exe", std::string(40, 'x')},
      {"blank.exe", ""},
      {"other.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(match_game_process(settings, c.name), c.label) << c.name;
  // A "games" value that is no list gives no label.
  EXPECT_EQ(match_game_process(Json{{"games", "game.exe"}}, "game.exe"), "");
}

class GameActivity : public AppFixture {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which prepares the app and its queue.
    queue_capacity = 1;
    AppFixture::SetUp();
    handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
    handle_server_event(*app, sample_state());
    // Removes what the two events may have queued, since a single leftover would fill the only
    // slot.
    sent();
    app->settings["game_detect"] = true;
    app->settings["game_status"] = true;
    app->settings["games"] = Json::array({{{"label", "Игра"}, {"exe", "game.exe"}}});
    fakes_of(*app).foreground_process_image = [] { return std::optional<std::string>("game.exe"); };
  }
  void frame() {
    ui.frame([&] { update_app(*app); });
  }
  HeadlessFrame ui;
};

TEST_F(GameActivity, ARefusedActivityIsSentAgainAtTheNextCheck) {
  // The request queue is full: the activity is not taken as published.
  ASSERT_EQ(try_send_command(app->requests, NetCommand(Json{{"t", "ping"}})), SendError::none);
  // The ping holds the slot, so the activity is refused although the game is detected. Reading the
  // sent types below empties the queue for the next attempt.
  frame();
  EXPECT_EQ(app->detected_game, "Игра");
  EXPECT_EQ(sent_types(), std::vector<std::string>{"ping"});
  advance(2s);
  frame();
  EXPECT_EQ(sent(), std::vector<Json>({{{"t", "activity"}, {"label", "Игра"}}}));
  // The label was accepted last time and has not changed, so this check sends nothing.
  advance(2s);
  frame();
  EXPECT_TRUE(sent().empty());
}

TEST_F(GameActivity, DetectionOffMeansNoGameSoGameSilentChangesNothing) {
  // The process name is still reported as "game.exe", so the empty result comes from this setting
  // alone.
  app->settings["game_detect"] = false;
  app->settings["game_silent"] = true;
  frame();
  EXPECT_EQ(app->detected_game, "");
  EXPECT_TRUE(sent().empty());  // nothing was published, so nothing is cleared
}
}  // namespace
