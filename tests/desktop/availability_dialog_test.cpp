/*
 * Draws and clicks the two pages of draw_availability_page: the own availability and the
 * notification level of one room. Clicks are aimed by row geometry, and the results are checked in
 * the app's settings, in the queued requests and in the settings file. A choice on either page is
 * stored and closes the dialog, but only the availability is sent to the server.
 */
#include "desktop/availability_dialog.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "call/settings_window.h"
#include "state/dialog_state.h"
#include "state/settings.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
constexpr float WIDTH = 420;

class AvailabilityDialog : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 7;
    app->is_online = true;
  }
  void draw(std::string_view kind) { draw_availability_page(*app, kind, WIDTH); }
  // The middle of the k-th row or button, `height` high, and its whole area.
  ImVec2 middle_of(int k, float height) const {
    // Rows are stacked from y = 0 with the style's spacing s between them, so the middle of row 2
    // at height 42 is 2 * (42 + s) + 21. This holds only while nothing is drawn above the rows and
    // all have the same height.
    return {WIDTH / 2, k * (height + ui.context()->Style.ItemSpacing.y) + height / 2};
  }
  // Derived from middle_of, so colour checks and clicks always refer to the same row.
  ImRect area_of(int k, float height) const {
    const float top = middle_of(k, height).y - height / 2;
    return ImRect(0, top, WIDTH, top + height);
  }
  void click_row(std::string_view kind, int k, float height) {
    ui.click_at(middle_of(k, height), [&] { draw(kind); });
  }
  // Reads the file and not app->settings, so it shows whether a choice was really saved.
  Json stored() const { return read_settings_file(settings_path()); }
  HeadlessFrame ui;
};

TEST_F(AvailabilityDialog, MissingModeShowsOnlineAsCurrent) {
  open_dialog(*app, "availability", Json::object());
  ui.frame([&] { draw("availability"); });
  const ImU32 current = theme_color(ThemeRole::selected);
  // No mode is stored, so row 0 has the colour of the current choice and row 1 the plain surface
  // colour.
  EXPECT_TRUE(ui.has_color_in(current, area_of(0, 42)));
  EXPECT_FALSE(ui.has_color_in(current, area_of(1, 42)));
  EXPECT_TRUE(ui.has_color_in(theme_color(ThemeRole::surface), area_of(1, 42)));
  for (const char* text : {"В сети", "Отошёл", "Не беспокоить", "Невидимый"}) EXPECT_TRUE(ui.drew_text(text)) << text;
}

TEST_F(AvailabilityDialog, AChosenModeIsStoredSentSavedAndClosesEvenWhenChosenAgain) {
  // The second round picks the mode that is already set. It must still send one request and close
  // the dialog, and sent() has emptied the queue in between.
  for (int round = 0; round < 2; ++round) {
    open_dialog(*app, "availability", Json::object());
    click_row("availability", 2, 42);
    EXPECT_EQ(app->settings["availability"], 2);
    EXPECT_EQ(sent(), std::vector<Json>({{{"t", "availability"}, {"mode", 2}}})) << round;
    EXPECT_TRUE(app->dialog_kind.empty());
    EXPECT_EQ(stored()["availability"], 2);
  }
}

TEST_F(AvailabilityDialog, AFullQueueStillStoresTheMode) {
  requests_rx.reset();  // the session is gone: every request is refused
  open_dialog(*app, "availability", Json::object());
  click_row("availability", 1, 42);
  // The refused request does not undo the choice: the mode is stored and the dialog closes as
  // usual.
  EXPECT_EQ(app->settings["availability"], 1);
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(AvailabilityDialog, RoomLevelIsStoredForThatRoomOnlyAndNothingIsSent) {
  // Keys join the own user id 7 and the room id, so choosing for room 42 must leave "7-43" alone.
  app->settings["notifications"] = {{"7-42", 3}, {"7-43", 1}};
  open_dialog(*app, "notify", Json{{"id", 42}});
  ui.frame([&] { draw("notify"); });
  EXPECT_FALSE(ui.has_color_in(theme_accent_strong_color()));  // level 3 is none of the three
  click_row("notify", 2, 38);
  EXPECT_EQ(app->settings["notifications"], Json({{"7-42", 2}, {"7-43", 1}}));
  // JSON numbers compare equal whether signed or unsigned, so the stored type needs a check of its
  // own.
  EXPECT_TRUE(app->settings["notifications"]["7-42"].is_number_unsigned());
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(stored()["notifications"]["7-42"], 2);
}

TEST_F(AvailabilityDialog, CurrentLevelHasTheAccentAndABrokenLevelTableIsReplaced) {
  // The table is a string here. The page then shows row 0 as current, and a choice replaces the
  // string with a new object holding just this room.
  app->settings["notifications"] = "мусор";
  open_dialog(*app, "notify", Json{{"id", 42}});
  ui.frame([&] { draw("notify"); });
  EXPECT_TRUE(ui.has_color_in(theme_accent_strong_color(), area_of(0, 38)));
  EXPECT_FALSE(ui.has_color_in(theme_accent_strong_color(), area_of(1, 38)));
  click_row("notify", 1, 38);
  EXPECT_EQ(app->settings["notifications"], Json({{"7-42", 1}}));
}
}  // namespace

TEST_F(AvailabilityDialog, TheRoomNotificationHintNamesTheSettingsPageWithTheDesktopSwitch) {
  open_dialog(*app, "notify", Json{{"id", 42}});
  ui.frame([&] { draw("notify"); });
  const DrawnText* hint = ui.find_text_containing("Системные уведомления");
  ASSERT_NE(hint, nullptr);
  const std::size_t open = hint->text.find("«"), close = hint->text.find("»");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // find gives byte offsets and each quotation mark takes two bytes in UTF-8, so the mark's own
  // size is skipped. Adding 1 would leave half a character in the name.
  const std::string named = hint->text.substr(open + std::string_view("«").size(),
                                              close - open - std::string_view("«").size());
  const SettingsTab* page = nullptr;
  for (const SettingsTab& tab : SETTINGS_TABS)
    if (named == tab.label) page = &tab;
  // The quoted name must equal a tab's label exactly, so renaming the tab without the hint fails
  // here.
  ASSERT_NE(page, nullptr) << "no settings page is called «" << named << "»";
  EXPECT_EQ(page->page, 5) << "the desktop notification switch is on the notifications page";
}
