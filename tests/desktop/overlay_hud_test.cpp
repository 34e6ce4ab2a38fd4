/*
 * Checks where the voice overlay lands on the screen and which rows, title, size and colours it
 * gets from settings and presence. The placement test passes plain values to hud_placement. The
 * HudRows tests put a voice room into server_state, apply presence to the model and let
 * build_hud_rows turn the app into a HudModel, which is compared, measured with hud_card_size or
 * painted into a headless frame. Tests that expect real rows must call people_in_call first, since
 * outside a call only the preview has rows.
 */
#include "desktop/overlay_hud.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
TEST(HudPlacement, CornersMonitorsAndCardsLargerThanTheArea) {
  // The first area ends at 1040, which the expected values write as 1080 - 40. The second spans x
  // 1920 to 3200 and y 100 to 1100.
  const std::vector<MonitorRect> monitors{{0, 0, 1920, 1040, "Экран 1"}, {1920, 100, 1280, 1000, "Экран 2"}};
  struct Case {
    nlohmann::json settings;
    float width, height;
    ImVec2 at;
  };
  // Bit 0 of hud_place picks the right side and bit 1 the bottom, so 3 gives x = 1920 - 16 - 246 =
  // 1658 and y = 1040 - 16 - 147 = 877. hud_screen counts from 1; a number that is negative,
  // fractional or too large gives the same corner as the first monitor.
  const Case cases[] = {
      {nlohmann::json::object(), 246, 147, {16, 16}},
      {{{"hud_place", 3}}, 246, 147, {1920 - 16 - 246, 1080 - 40 - 16 - 147}},
      {{{"hud_place", 1}}, 246, 147, {1920 - 16 - 246, 16}},
      {{{"hud_place", 2}}, 246, 147, {16, 1080 - 40 - 16 - 147}},
      {{{"hud_place", 7}}, 246, 147, {1920 - 16 - 246, 1080 - 40 - 16 - 147}},  // only bits 0 and 1
      {{{"hud_screen", 2}, {"hud_place", 3}}, 246, 147, {3200 - 16 - 246, 1100 - 16 - 147}},
      {{{"hud_screen", 1}}, 246, 147, {16, 16}},
      {{{"hud_screen", 3}, {"hud_place", 2}}, 246, 147, {16, 1080 - 40 - 16 - 147}},  // no third monitor
      {{{"hud_screen", -1}, {"hud_place", 2}}, 246, 147, {16, 1080 - 40 - 16 - 147}},
      {{{"hud_screen", 1.5}, {"hud_place", 2}}, 246, 147, {16, 1080 - 40 - 16 - 147}},
      {{{"hud_place", 3}}, 2500, 1500, {0, 0}},  // larger than the area: its top-left corner
      {{{"hud_screen", 2}, {"hud_place", 3}}, 2500, 1500, {1920, 100}},
  };
  for (const Case& c : cases) {
    const ImVec2 at = hud_placement(monitors, c.settings, 1.0f, c.width, c.height, 1920, 1080);
    EXPECT_FLOAT_EQ(at.x, c.at.x) << c.settings.dump();
    EXPECT_FLOAT_EQ(at.y, c.at.y) << c.settings.dump();
  }
  // Work areas are in pixels, the result in points.
  const ImVec2 scaled = hud_placement(monitors, {{"hud_screen", 2}}, 2.0f, 246, 147, 960, 540);
  // Monitor 2 starts at pixel (1920, 100), which is point (960, 50) at scale 2. The margin of 16
  // is added after the division, so it is not halved.
  EXPECT_FLOAT_EQ(scaled.x, 960 + 16);
  EXPECT_FLOAT_EQ(scaled.y, 50 + 16);
}

class HudRows : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 1;
    app->server_state = {{"rooms", {{{"id", 12}, {"gid", 5}, {"voice", 1}, {"name", "Голосовой канал клуба"}}}}};
    app->model.rebuild(app->server_state);
  }
  // People are pushed from the highest id down, so ascending rows can only come from sorting.
  // Person 99 sits in room 13 and must neither get a row nor be counted as hidden.
  void people_in_call(int count) {
    app->call_room = 12;
    nlohmann::json people = nlohmann::json::array();
    for (int i = count; i >= 1; --i) people.push_back({{"id", i}, {"voice", 12}, {"mute", i == 3}, {"share", i == 2}});
    people.push_back({{"id", 99}, {"voice", 13}});
    app->presence = {{"t", "online"}, {"people", people}};
    app->model.apply_presence(app->presence);
  }
};

TEST_F(HudRows, OwnRowFirstThenIdsAndTheTitleShortened) {
  people_in_call(3);
  const HudModel m = build_hud_rows(*app, false);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[0].uid, 1);
  EXPECT_EQ(m.rows[1].uid, 2);
  EXPECT_EQ(m.rows[2].uid, 3);
  EXPECT_TRUE(m.rows[1].sharing);
  EXPECT_TRUE(m.rows[2].muted);
  // Eleven characters, counting the space, and then the ellipsis.
  EXPECT_EQ(m.title, "Голосовой к…");
  EXPECT_EQ(m.hidden, 0u);
}

TEST_F(HudRows, RowLimitIsClampedAndTheRestIsCounted) {
  struct Case {
    nlohmann::json rows;
    std::size_t shown;
  };
  people_in_call(14);
  // Whole numbers are clamped to 1..12, while null and 2.5 are not integers and give the default
  // of 6. For 40 the card shows 12 of the 14 people and hides 2.
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{40, 12}, Case{nullptr, 6}, Case{2.5, 6}}) {
    app->settings["hud_rows"] = c.rows;
    const HudModel m = build_hud_rows(*app, false);
    EXPECT_EQ(m.rows.size(), c.shown) << c.rows.dump();
    EXPECT_EQ(m.hidden, 14 - c.shown) << c.rows.dump();
  }
  // Seven people and six rows: the card grows by the footer.
  people_in_call(7);
  app->settings.erase("hud_rows");
  const HudModel m = build_hud_rows(*app, false);
  EXPECT_EQ(m.rows.size(), 6u);
  EXPECT_EQ(m.hidden, 1u);
  EXPECT_FLOAT_EQ(hud_card_size(m).y, 51 + 32 * 6 + 20);
}

TEST_F(HudRows, ScaleAndOpacityAreClampedIntegers) {
  struct Case {
    nlohmann::json opacity, scale;
    int alpha;
    float factor;
  };
  people_in_call(2);
  // Opacity is a percentage of 255 with the fraction cut off: 86 gives 219.3, so 219. Below 20 it
  // counts as 20, which is 51, and null gives the same as 86. Scale stays within 75..150 percent,
  // so 300 makes the card 246 * 1.5 = 369 wide.
  for (const Case& c : {Case{86, 100, 219, 1.0f}, Case{100, 150, 255, 1.5f}, Case{20, 75, 51, 0.75f},
                        Case{5, 300, 51, 1.5f}, Case{nullptr, 50, 219, 0.75f}}) {
    app->settings["hud_opacity"] = c.opacity;
    app->settings["hud_scale"] = c.scale;
    const HudModel m = build_hud_rows(*app, false);
    EXPECT_EQ(m.background_alpha, c.alpha) << c.opacity.dump();
    EXPECT_FLOAT_EQ(m.scale, c.factor) << c.scale.dump();
    EXPECT_FLOAT_EQ(hud_card_size(m).x, 246 * c.factor);
  }
}

TEST_F(HudRows, LongNamesKeepFifteenCharactersAndTheEllipsis) {
  people_in_call(1);
  app->server_state["people"] = {{{"id", 1}, {"name", "Александра Константиновна"}}};
  // This rebuild comes after the presence was applied, and the person's row must survive it.
  app->model.rebuild(app->server_state);
  const HudModel m = build_hud_rows(*app, false);
  ASSERT_EQ(m.rows.size(), 1u);
  // The limit counts characters, not bytes: the 15 kept here take 29 bytes in UTF-8.
  EXPECT_EQ(m.rows[0].name, "Александра Конс…");
}

TEST_F(HudRows, OnlyThePreviewShowsSamplePeopleOutsideACall) {
  EXPECT_TRUE(build_hud_rows(*app, false).rows.empty());
  const HudModel m = build_hud_rows(*app, true);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.title, "Лаунж");
  // Sorted like real rows: the own one first, then by id (-12 before -11).
  EXPECT_EQ(m.rows[0].name, "Вы");
  EXPECT_EQ(m.rows[1].name, "Макс");
  EXPECT_TRUE(m.rows[1].muted);
  EXPECT_EQ(m.rows[2].name, "Лера");
  EXPECT_TRUE(m.rows[2].sharing && m.rows[2].speaking);
}

TEST_F(HudRows, TheCardPaintsItsRowsAndFooter) {
  people_in_call(7);
  const HudModel m = build_hud_rows(*app, false);
  HeadlessFrame ui;
  ui.frame([&] { draw_hud_voice_card(m, ImGui::GetWindowDrawList(), 10, 10); });
  EXPECT_TRUE(ui.drew_text("+ ещё 1"));
  EXPECT_TRUE(ui.drew_text("Голосовой к…"));
  // The fill's own alpha is masked out before 219, the default opacity, is put in; a plain OR
  // would mix the bits of both.
  EXPECT_TRUE(ui.has_color_in((HUD_CARD_FILL & ~IM_COL32_A_MASK) | (ImU32(219) << IM_COL32_A_SHIFT)));
}
}  // namespace
