/*
 * Checks which users can be ticked as extra streams beside the main one, and that each tick or
 * untick edits watched_extras and asks for the streams again.
 */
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
  fakes_of(*app).watch_stream = [&](AppState&) { ++watches; };
  app->watched_user = 2;
  app->watched_extras = {3, 4, 5};
  EXPECT_FALSE(stream_choice_enabled(*app, 2)) << "the main stream stays";
  EXPECT_TRUE(stream_choice_enabled(*app, 4)) << "a chosen one can be cleared";
  EXPECT_FALSE(stream_choice_enabled(*app, 6)) << "no fourth extra";
  // The list is now {3, 4, 5, 4}; clearing 4 must leave {3, 5}, which makes room for user 6.
  app->watched_extras.push_back(4);
  choose_extra_stream(*app, 4, false);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{3, 5})) << "every occurrence goes";
  EXPECT_TRUE(stream_choice_enabled(*app, 6));
  choose_extra_stream(*app, 6, true);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{3, 5, 6}));
  // One for each choose_extra_stream call.
  EXPECT_EQ(watches, 2);
}
