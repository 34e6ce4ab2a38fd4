/*
 * Tests the settings behind the overlay: adding games to the stored list, choosing a corner and
 * drawing the settings controls. The first tests work on bare JSON, and add_game_entry changes the
 * object it is given, so later calls depend on earlier ones. The page tests draw into a headless
 * frame and then look at the settings as well as the text, because drawing can itself write a
 * corrected value.
 */
#include "desktop/overlay_settings.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "ui/headless_frame.h"

namespace {
TEST(GameEntries, ProgramsAreStoredByTheirLowerCaseNameWithALabelWithoutExe) {
  struct Case {
    const char* path;
    GameAdd result;
    const char* exe;
    const char* label;
  };
  // The order matters: the second path is known only because the first stored game.exe, and the
  // folder plays no part in that. The label loses each trailing .exe, so tool.exe.exe becomes
  // tool, while the stored name keeps them. Lower-casing covers Cyrillic too.
  const Case cases[] = {
      {"/home/a/Games/Game.EXE", GameAdd::added, "game.exe", "game"},
      {"/opt/other/game.exe", GameAdd::known, nullptr, nullptr},
      {"/usr/games/tool.exe.exe", GameAdd::added, "tool.exe.exe", "tool"},
      {"/usr/games/supertuxkart", GameAdd::added, "supertuxkart", "supertuxkart"},
      {"/usr/games/ЁЖИК", GameAdd::added, "ёжик", "ёжик"},
      {"/tmp/\xff\xfe", GameAdd::not_text, nullptr, nullptr},
      {"/", GameAdd::no_name, nullptr, nullptr},
  };
  nlohmann::json settings = nlohmann::json::object();
  std::size_t count = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(add_game_entry(settings, c.path), c.result) << c.path;
    // A refused path does not raise count, so if it still grew the list, the size check of the
    // next added path would fail.
    if (c.result != GameAdd::added) continue;
    ASSERT_EQ(settings["games"].size(), ++count);
    EXPECT_EQ(settings["games"].back(), (nlohmann::json{{"exe", c.exe}, {"label", c.label}})) << c.path;
  }
}

TEST(GameEntries, LabelsCountCharactersAndTheListStopsAtForty) {
  nlohmann::json settings = nlohmann::json::object();
  std::string long_name;  // 100 bytes, 50 characters
  for (int i = 0; i < 50; ++i) long_name += "ж";
  ASSERT_EQ(add_game_entry(settings, "/g/" + long_name), GameAdd::added);
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "ж";
  // Forty characters are 80 bytes here; a cut at 40 bytes would leave only 20 letters.
  EXPECT_EQ(settings["games"][0]["label"], forty);
  for (int i = 1; i < 40; ++i) ASSERT_EQ(add_game_entry(settings, "/g/game" + std::to_string(i)), GameAdd::added);
  EXPECT_EQ(add_game_entry(settings, "/g/one-more"), GameAdd::full);
  EXPECT_EQ(settings["games"].size(), 40u);
}

TEST(CornerChooser, ShowsTheStoredCornerClampedToTheFourChoices) {
  struct Case {
    nlohmann::json stored;
    std::int64_t shown;
  };
  // The value is clamped, not masked: -2 shows as 0, whereas its two low bits would give 2. Values
  // that are not integers show as 0.
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{7, 3}, Case{-2, 0}, Case{nullptr, 0}, Case{1.5, 0}})
    EXPECT_EQ(shown_hud_place({{"hud_place", c.stored}}), c.shown) << c.stored.dump();
}

class OverlayPage : public AppFixture {
 protected:
  HeadlessFrame ui;
};

TEST_F(OverlayPage, OutOfRangeValuesAreCorrectedOrKeptAsTheChoosersSay) {
  app->settings["hud_place"] = 7;
  app->settings["hud_screen"] = 5;
  app->monitors = {{0, 0, 1920, 1040, "Экран 1"}, {1920, 0, 1280, 1024, "Экран 2"}};
  ui.frame([&] { draw_overlay_settings(*app, 600); });
  // Drawing alone writes the clamped corner back, without a click. Monitor 5 stays stored although
  // only two are present.
  EXPECT_EQ(app->settings["hud_place"], 3);
  EXPECT_EQ(app->settings["hud_screen"], 5);
  EXPECT_TRUE(ui.drew_text("ПРЕДПРОСМОТР"));
  // This title and the name below are the preview's sample data, so the card was drawn without a
  // call.
  EXPECT_TRUE(ui.drew_text("Лаунж"));
  EXPECT_TRUE(ui.drew_text("Лера"));
  EXPECT_TRUE(ui.drew_text("Готово"));
}

TEST_F(OverlayPage, GameDetectionOffHidesTheGameControlsAndKeepsTheirValues) {
  app->settings["game_only"] = true;
  // Detection is off in the first round, so a game_only value lost by hiding the controls would be
  // noticed in both rounds.
  for (bool detect : {false, true}) {
    app->settings["game_detect"] = detect;
    ui.frame([&] { draw_game_settings(*app, app->settings, 600); });
    EXPECT_EQ(ui.drew_text("Оверлей только в выбранных играх"), detect);
    EXPECT_EQ(ui.drew_text("Добавить игру из файла"), detect);
    EXPECT_EQ(app->settings["game_only"], true);
  }
}
}  // namespace
