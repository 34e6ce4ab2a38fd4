#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "state/settings.h"
#include "state/space_labels.h"

class SpaceLabels : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    handle_server_event(*app, sample_state());
    app->own_uid = 1;
    app->current_space = 5;
  }
};

TEST_F(SpaceLabels, ConversationsAreNamedAfterTheOtherPersonAndGamesMatchTheirExeExactly) {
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
