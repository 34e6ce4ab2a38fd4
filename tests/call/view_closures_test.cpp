#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "call/view_closures.h"

class ViewClosures : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    handle_server_event(*app, sample_state());
    app->own_uid = 1;
    app->current_space = 5;
  }
};

TEST_F(ViewClosures, AtMostThreeExtraStreamsBesideTheMainOne) {
  int watches = 0;
  app->services.watch_stream = [&](AppState&) { ++watches; };
  app->watched_user = 2;
  app->watched_extras = {3, 4, 5};
  EXPECT_FALSE(stream_choice_enabled(*app, 2)) << "the main stream stays";
  EXPECT_TRUE(stream_choice_enabled(*app, 4)) << "a chosen one can be cleared";
  EXPECT_FALSE(stream_choice_enabled(*app, 6)) << "no fourth extra";
  app->watched_extras.push_back(4);
  choose_extra_stream(*app, 4, false);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{3, 5})) << "every occurrence goes";
  EXPECT_TRUE(stream_choice_enabled(*app, 6));
  choose_extra_stream(*app, 6, true);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{3, 5, 6}));
  EXPECT_EQ(watches, 2);
}

TEST_F(ViewClosures, LabelsNamesAndGames) {
  const Json spaces = Json::parse(R"([{"id":5,"name":"Клуб"},{"id":6,"other":2},{"id":7,"other":9},{"id":8}])");
  const auto labels = chat_labels(*app, spaces);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], (std::pair<std::int64_t, std::string>{5, "Клуб"}));
  EXPECT_EQ(labels[1].second, "@Аня");
  EXPECT_EQ(labels[2].second, "@") << "a person without a name";
  EXPECT_EQ(labels[3].second, "");
  EXPECT_EQ(names_of_ids(*app, {3, 42, 2}), (std::vector<std::string>{"Боб", "", "Аня"}));

  const Json games = Json::parse(R"([{"exe":"Game.exe"},{"exe":7},{"label":"no exe"}])");
  EXPECT_TRUE(find_game_entry_by_exe(games, "Game.exe"));
  EXPECT_FALSE(find_game_entry_by_exe(games, "game.exe")) << "byte for byte, with case";
  EXPECT_TRUE(find_game_entry_by_exe(games, "")) << "an entry without a text exe matches only the empty name";
  EXPECT_FALSE(find_game_entry_by_exe(Json::array({{{"exe", "a"}}}), ""));
  EXPECT_FALSE(find_game_entry_by_exe(Json(), "a"));
}
