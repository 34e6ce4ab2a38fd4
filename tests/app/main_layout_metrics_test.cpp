/*
 * Checks the rules behind the main window's layout with plain numbers and JSON, without drawing a
 * frame. Several tests pass a window size and call flags to main_layout_metrics and compare the
 * rectangles it returns, written as left, top, right, bottom; a part that is not shown comes back
 * as an empty optional. The others cover the choice of screen, the side bar's texts and colours,
 * and the small rules for notices and transfers. Functions that look up spaces read a StateModel,
 * so their JSON goes through model_of first.
 */
#include "app/main_layout_metrics.h"

#include <gtest/gtest.h>

#include "ui/theme.h"

namespace {
using nlohmann::json;

// json::array keeps the single space as a list of one; with bare braces the library would choose
// between an array and an object by the shape of the content.
json state_with_space(json space) { return json{{"spaces", json::array({std::move(space)})}}; }

TEST(MainLayoutMetrics, MemberColumnShowsOnlyInWindowsWiderThan1120) {
  struct Case {
    bool list_shown;
    bool call_view_open;
    std::int64_t space;
    bool direct;
    float width;
    bool shown;
  };
  // The third row is the base case at 1380. Each row after it changes one input, so a failure
  // there points at one condition: list hidden, call view open, no space, conversation, narrow
  // window.
  const Case cases[] = {
      {true, false, 7, false, 1121, true},   {true, false, 7, false, 1120, false}, {true, false, 7, false, 1380, true},
      {false, false, 7, false, 1380, false}, {true, true, 7, false, 1380, false},  {true, false, 0, false, 1380, false},
      {true, false, 7, true, 1380, false},   {true, false, 7, false, 900, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(member_column_shown(c.list_shown, c.call_view_open, c.space, c.direct, c.width), c.shown)
        << "width " << c.width << " space " << c.space;
  }
}

static StateModel model_of(const json& state) {
  StateModel model;
  model.rebuild(state);
  return model;
}

// The column is 230 wide, so the main area ends at 1380 - 230 = 1150 while it shows and at the
// window edge otherwise. Its content is inset by 10 at the sides, 7 at the top and 5 at the
// bottom: 62 + 7 = 69 and 842 - 5 = 837.
TEST(MainLayoutMetrics, MainAreaEndsAtTheMemberColumnOnlyWhileItShows) {
  EXPECT_EQ(main_layout_metrics(1380, 842, false, false, true).main_area, (LayoutRect{326, 0, 1150, 842}));
  EXPECT_EQ(main_layout_metrics(1380, 842, false, false, false).main_area, (LayoutRect{326, 0, 1380, 842}));
  const MainLayoutMetrics m = main_layout_metrics(1380, 842, false, false, true);
  EXPECT_EQ(*m.member_column, (LayoutRect{1150, 62, 1380, 842}));
  EXPECT_EQ(*m.member_content, (LayoutRect{1160, 69, 1370, 837}));
  EXPECT_FALSE(main_layout_metrics(1380, 842, false, false, false).member_column);
}

TEST(MainLayoutMetrics, CallStripTakesTheBottomOfTheSideBarOnlyInACall) {
  struct Case {
    bool in_call;
    bool view_open;
    float content_bottom;
    float strip_right;  // 0 = no strip
    bool share_button;
  };
  // A call shortens the side bar content by 72, from 763 to 691, which makes room for the strip at
  // 704 to 762. With the call view closed the strip ends at 238 and leaves space for the share
  // button; with the view open that button goes and the strip widens to 275.
  const Case cases[] = {
      {false, false, 842 - 5 - 74, 0, false},
      {true, false, 842 - 5 - 146, 238, true},
      {true, true, 842 - 5 - 146, 275, false},
  };
  for (const Case& c : cases) {
    const MainLayoutMetrics m = main_layout_metrics(1380, 842, c.in_call, c.view_open, false);
    EXPECT_EQ(m.side_bar_content, (LayoutRect{86, 72, 316, c.content_bottom}));
    EXPECT_EQ(m.call_strip.has_value(), c.strip_right != 0);
    if (m.call_strip) {
      EXPECT_EQ(*m.call_strip, (LayoutRect{86, 704, c.strip_right, 762}));
    }
    EXPECT_EQ(m.call_share_button.has_value(), c.share_button);
    // Hanging up stays possible whether or not the call view is open, unlike sharing.
    EXPECT_EQ(m.call_hang_up_button.has_value(), c.in_call);
    EXPECT_EQ(m.user_panel_line.has_value(), c.in_call);
    if (c.in_call) {
      EXPECT_EQ(*m.user_panel_line, (LayoutRect{90, 768, 312, 769}));
    }
  }
}

TEST(MainLayoutMetrics, FixedRegionsSitWhereTheWindowSizeSays) {
  // A size other than 1380 by 842 shows which edges follow the window. The user panel hangs from
  // the bottom: 700 - 68 = 632 and 700 - 10 = 690. The three buttons beside it run from 700 - 54 =
  // 646 to 700 - 22 = 678.
  const MainLayoutMetrics m = main_layout_metrics(1000, 700, false, false, false);
  EXPECT_EQ(m.rail, (LayoutRect{0, 0, 76, 700}));
  EXPECT_EQ(m.side_bar_column, (LayoutRect{76, 0, 326, 700}));
  EXPECT_EQ(m.header_line, (LayoutRect{76, 61, 1000, 62}));
  EXPECT_EQ(m.side_bar_edge_line, (LayoutRect{325, 0, 326, 700}));
  EXPECT_EQ(m.search_button, (LayoutRect{244, 13, 278, 47}));
  EXPECT_EQ(m.header_action_button, (LayoutRect{280, 13, 314, 47}));
  EXPECT_EQ(m.user_panel, (LayoutRect{86, 632, 208, 690}));
  EXPECT_EQ(m.mic_button, (LayoutRect{214, 646, 245, 678}));
  EXPECT_EQ(m.sound_button, (LayoutRect{247, 646, 278, 678}));
  EXPECT_EQ(m.settings_button, (LayoutRect{280, 646, 311, 678}));
}

// The steps build on one record, so their order matters: each expectation depends on the fields
// set before it.
TEST(MainLayoutMetrics, ScreenFollowsTheSignInStateAndTheCallView) {
  AppState app;
  EXPECT_EQ(choose_main_screen(app, 1380), MainScreen::sign_in);
  app.resuming_session = true;
  EXPECT_EQ(choose_main_screen(app, 1380), MainScreen::waiting);
  app.resuming_session = false;
  app.own_uid = 3;
  EXPECT_EQ(choose_main_screen(app, 1380), MainScreen::waiting);
  // An empty object is enough to end the wait, because what counts is that a state has arrived,
  // not what it holds. The model is rebuilt after the assignment to match it.
  app.server_state = json::object();
  app.model.rebuild(app.server_state);
  EXPECT_EQ(choose_main_screen(app, 1380), MainScreen::main_layout);

  app.call_room = 9;
  app.call_view_open = true;
  app.call_chat_shown = true;
  EXPECT_EQ(choose_main_screen(app, 1165), MainScreen::call_window);  // 839 left for the chat
  // The side bar ends at 326, so 1166 leaves 840 for the call and the chat, one more than the
  // width refused above.
  EXPECT_EQ(choose_main_screen(app, 1166), MainScreen::main_layout);
  app.call_chat_shown = false;
  // The width limit applies only while the chat is shown beside the call: 1000 is below 1166 and
  // still gives the main layout.
  EXPECT_EQ(choose_main_screen(app, 1000), MainScreen::main_layout);
  app.call_view_full = true;
  EXPECT_EQ(choose_main_screen(app, 1900), MainScreen::call_window);
  // Without a call room the view flags have no effect, although call_view_open and call_view_full
  // are still set.
  app.call_room = 0;
  EXPECT_EQ(choose_main_screen(app, 1900), MainScreen::main_layout);
}

TEST(MainLayoutMetrics, OnlyAnIntegerOtherThanZeroMakesAConversation) {
  struct Case {
    json other;
    bool direct;
  };
  // A string and a floating-point number are refused even where their value looks like an id. The
  // nullptr row stands for a space without the key, since the loop then leaves "other" out.
  const Case cases[] = {{5, true}, {-3, true}, {0, false}, {"5", false}, {2.0, false}, {nullptr, false}};
  for (const Case& c : cases) {
    json space{{"id", 4}, {"name", "x"}};
    if (!c.other.is_null()) space["other"] = c.other;
    EXPECT_EQ(is_direct_conversation(model_of(state_with_space(space)), 4), c.direct) << c.other.dump();
  }
  // An id that the model does not hold, and a model that was never filled, both count as no
  // conversation.
  EXPECT_FALSE(is_direct_conversation(model_of(state_with_space({{"id", 4}, {"other", 5}})), 8));
  EXPECT_FALSE(is_direct_conversation(StateModel(), 4));
}

TEST(MainLayoutMetrics, CallLatencyIsClampedTo0Through9999) {
  EXPECT_EQ(call_latency_text(12000), "В звонке  ·  9999 мс");
  EXPECT_EQ(call_latency_text(-40), "В звонке  ·  0 мс");
  EXPECT_EQ(call_latency_text(42), "В звонке  ·  42 мс");
}

TEST(MainLayoutMetrics, StatusLineFollowsAvailabilityWhileOnline) {
  struct Case {
    json availability;
    bool online;
    std::string text;
    ImU32 color;
  };
  // Values outside 1 to 3, of the wrong type or absent fall back to the plain online line. The
  // last row shows that being offline wins over the availability: its colour equals that of "Не
  // беспокоить", so the text tells them apart.
  const Case cases[] = {
      {1, true, "Отошёл", COLOR_AWAY},        {2, true, "Не беспокоить", COLOR_RED},
      {3, true, "Невидимый", COLOR_INACTIVE}, {0, true, "В сети", TEXT_MUTED},
      {5, true, "В сети", TEXT_MUTED},        {"abc", true, "В сети", TEXT_MUTED},
      {nullptr, true, "В сети", TEXT_MUTED},  {2, false, "Нет связи", COLOR_RED},
  };
  for (const Case& c : cases) {
    json settings = json::object();
    if (!c.availability.is_null()) settings["availability"] = c.availability;
    const StatusLine line = user_status_line(c.online, settings);
    EXPECT_EQ(line.text, c.text) << c.availability.dump();
    EXPECT_EQ(line.color, c.color) << c.availability.dump();
  }
}

TEST(MainLayoutMetrics, SideBarTitleIsMessagesOutsideServers) {
  // Space 3 has a number for a name, and 44 below is in no entry. Both must give an empty title,
  // not an exception or the messages title.
  const StateModel state = model_of(json{{"spaces", json::array({{{"id", 1}, {"name", "Гильдия"}},
                                                                {{"id", 2}, {"name", "Диалог"}, {"other", 9}},
                                                                {{"id", 3}, {"name", 17}}})}});
  EXPECT_EQ(side_bar_title(state, 0, false), "Сообщения");
  EXPECT_EQ(side_bar_title(state, 2, true), "Сообщения");
  EXPECT_EQ(side_bar_title(state, 1, false), "Гильдия");
  EXPECT_EQ(side_bar_title(state, 3, false), "");
  EXPECT_EQ(side_bar_title(state, 44, false), "");
}

TEST(MainLayoutMetrics, WelcomeCardShowsUntilTheUserHasASpace) {
  // A null state, a "spaces" value that is not a list and an empty list all count as having no
  // space.
  EXPECT_TRUE(welcome_card_shown(model_of(json())));
  EXPECT_TRUE(welcome_card_shown(model_of(json{{"spaces", "none"}})));
  EXPECT_TRUE(welcome_card_shown(model_of(json{{"spaces", json::array()}})));
  EXPECT_FALSE(welcome_card_shown(model_of(state_with_space({{"id", 1}}))));
}

TEST(MainLayoutMetrics, NoticeDisappearsAfterFiveWholeSeconds) {
  // The times are offsets from one instant, so the test needs no waiting. The limit itself is
  // outside the visible span: 4900 ms shows, 5000 ms does not.
  const Instant set_at = Clock::now();
  const std::optional<Notice> notice = Notice{"x", set_at};
  EXPECT_TRUE(notice_visible(notice, set_at));
  EXPECT_TRUE(notice_visible(notice, set_at + std::chrono::milliseconds(4900)));
  EXPECT_FALSE(notice_visible(notice, set_at + std::chrono::milliseconds(5000)));
  EXPECT_FALSE(notice_visible(std::nullopt, set_at));
}

TEST(MainLayoutMetrics, TransferProgressNeverPassesOne) {
  EXPECT_FLOAT_EQ(transfer_progress(50, 200), 0.25f);
  // 300 of 200 would be 1.5 and is held at 1. A total of zero gives 0 instead of a division by
  // zero.
  EXPECT_FLOAT_EQ(transfer_progress(300, 200), 1.0f);
  EXPECT_FLOAT_EQ(transfer_progress(10, 0), 0.0f);
}
}  // namespace
