/*
 * Runs the settings controls in a headless frame and checks what they show, what they write into
 * the JSON settings and where their pixels land. The slider and the choice row read a stored
 * value, fall back to a default when its type does not fit, and write back on user input. Tables
 * check the helpers that compute a value, a selection or a segment count; drawn texts, colours and
 * bounds then check the controls. Expected coordinates assume a row 1380 px wide, except in the
 * key list test, which sets its own window size.
 */
#include "call/setting_widgets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "call/voice_settings_cards.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// The position in this list is the selection index, so 96 is index 2, and the size, 5, stands for
// "none of them".
constexpr std::array<std::int64_t, 5> KBPS{32, 64, 96, 128, 160};
constexpr ImU32 GREEN = rgb(0x50D7A1);
constexpr ImU32 ORANGE = rgb(0xF6A85B);
}  // namespace

TEST(SettingWidgets, ValueSliderShowsTheClampedOrDefaultValueAndKeepsWhatIsStored) {
  struct Case {
    const char* stored;
    std::int64_t shown;
  };
  const SliderRange range{100, 0, 200, 1};
  // Integers outside the range are clamped: 250 shows 200 and -4 shows 0. A fraction, a string, a
  // boolean or a missing key shows the default 100. The last value is 2^64 - 1, too large for a
  // signed 64-bit integer, so it counts as unusable and shows 100, not the upper bound.
  const Case cases[] = {
      {R"({"gain": 250})", 200},  {R"({"gain": -4})", 0},
      {R"({"gain": 3.7})", 100},  {R"({"gain": "150"})", 100},
      {R"({"gain": true})", 100}, {R"({})", 100},
      {R"({"gain": 200})", 200},  {R"({"gain": 18446744073709551615})", 100},
  };
  for (const Case& c : cases) {
    json settings = json::parse(c.stored);
    const json before = settings;
    EXPECT_EQ(slider_shown_value(settings, "gain", range), c.shown) << c.stored;
    HeadlessFrame ui;
    ui.frame([&] { setting_value_slider(settings, "gain", "Громкость", range, " %"); });
    EXPECT_TRUE(ui.drew_text(std::to_string(c.shown) + " %")) << c.stored;
    EXPECT_EQ(settings, before) << "drawing alone must not rewrite " << c.stored;
  }
}

TEST(SettingWidgets, MovingAValueSliderWritesAnIntegerInsideTheRange) {
  HeadlessFrame ui;
  json settings = json::parse(R"({"gain": 250})");
  bool changed = false;
  // The drag calls this for its frames, and the change may be reported in any one of them, so the
  // results are accumulated.
  auto draw = [&] { changed |= setting_value_slider(settings, "gain", "Громкость", {100, 0, 200, 1}, " %"); };
  ui.frame(draw);
  // The slider sits under the 21 px caption row; drag its handle to the middle.
  ui.drag({1370, 30}, {690, 30}, draw);
  EXPECT_TRUE(changed);
  // A fraction would be read back as unusable and show the default, so the type matters as much as
  // the value.
  ASSERT_TRUE(settings["gain"].is_number_integer());
  // The stored 250 shows as 200, which puts the handle at the right end. x = 690 is half of 1380,
  // hence about 100; the tolerance covers the handle's own width and whole pixels.
  EXPECT_NEAR(settings["gain"].get<double>(), 100, 3);
}

TEST(SettingWidgets, ChoiceRowMarksOnlyAnOfferedStoredValueAndWritesOnlyOnAClick) {
  struct Case {
    const char* stored;
    std::size_t selected;
  };
  // 100 is a valid number that is not on offer, so it gives 5 and marks nothing. A missing key or
  // a string falls back to the default 96 at index 2.
  const Case cases[] = {{R"({"kbps": 100})", 5},  {R"({"kbps": 32})", 0},  {R"({"kbps": 96})", 2},  {R"({})", 2},
                        {R"({"kbps": "96"})", 2}, {R"({"kbps": 160})", 4}, {R"({"kbps": 96.0})", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(choice_row_selection(json::parse(c.stored), "kbps", 96, KBPS), c.selected) << c.stored;

  HeadlessFrame ui;
  json settings = json::parse(R"({"kbps": 100})");
  auto draw = [&] { setting_choice_row(settings, "kbps", 96, KBPS, " кбит/с"); };
  ui.frame(draw);
  EXPECT_TRUE(ui.drew_text("32 кбит/с"));
  EXPECT_TRUE(ui.drew_text("160 кбит/с"));
  EXPECT_FALSE(ui.has_color_in(theme_color(ThemeRole::selected))) << "no option claims the stored 100";
  EXPECT_EQ(settings["kbps"], 100) << "an unoffered value stays until the user picks one";
  // Five options over (1380 - 6) px: the fourth starts at 3 + 3 * 274.8.
  ui.click_at({3 + 3 * 274.8f + 100, 20}, draw);
  // The click lands at x = 927.4, inside the fourth option's 827.4 to 1102.2, and KBPS[3] is 128.
  EXPECT_EQ(settings["kbps"], json(128));
}

TEST(SettingWidgets, SegmentedChoiceWithTheSelectionOutsideTheListMarksNoneAndReportsAClick) {
  HeadlessFrame ui;
  const std::string labels[3] = {"Выкл.", "50 Гц", "60 Гц"};
  SegmentedClick click;
  // Overwritten on every frame, so after a click it holds what the last frame reported.
  auto draw = [&] { click = segmented_choice(labels, 5); };
  ui.frame(draw);
  EXPECT_FALSE(ui.has_color_in(theme_color(ThemeRole::selected)));
  // No label is drawn in the selected colour.
  for (const auto& text : ui.texts()) EXPECT_NE(text.color, TEXT_BRIGHT) << text.text;
  ui.click_at({1380 - 100, 20}, draw);
  EXPECT_TRUE(click.clicked);
  // x = 1280 lies in the last third of the row, which starts near 920.
  EXPECT_EQ(click.index, 2u);
  // A click is reported for one frame; a report that lingered would apply the choice again.
  ui.frame(draw);
  EXPECT_FALSE(click.clicked);
}

TEST(SettingWidgets, LevelMeterLightsSegmentsAboveTheirShareOfFullScale) {
  struct Case {
    float level;
    int lit;
    int percent;
    bool orange;
  };
  // Segment i of 48 is lit when the level exceeds i / 48. 0.91 * 48 = 43.68 lights 44 segments,
  // the last being index 43, still green; 0.917 * 48 = 44.02 lights index 44, the first orange
  // one. The percentage is cut down, so 93.75 gives 93, and 0.0001 lights one segment at 0 %. NaN
  // and negative levels light none.
  const Case cases[] = {
      {0.0f, 0, 0, false},    {1.0f, 48, 100, true},  {0.9375f, 45, 93, true},
      {0.5f, 24, 50, false},  {0.91f, 44, 91, false}, {0.917f, 45, 91, true},
      {1.7f, 48, 100, true},  {-0.2f, 0, 0, false},   {std::numeric_limits<float>::quiet_NaN(), 0, 0, false},
      {0.0001f, 1, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lit_meter_segments(c.level), c.lit) << c.level;
    EXPECT_EQ(meter_percent(c.level), c.percent) << c.level;
    EXPECT_EQ(c.lit > 0 && meter_segment_is_orange(c.lit - 1), c.orange) << c.level;
  }
}

TEST(SettingWidgets, LevelMeterDrawsItsSegmentsFigureAndAMarkerThatStaysOnTheRow) {
  HeadlessFrame ui;
  ui.frame([&] { draw_level_meter(0.9375f, true, 0.5f, "Выход"); });
  EXPECT_TRUE(ui.drew_text("93 %"));
  EXPECT_TRUE(ui.drew_text("Выход"));
  EXPECT_TRUE(ui.has_color_in(ORANGE));
  EXPECT_TRUE(ui.has_color_in(GREEN));
  // The marker at half scale sits at left + 67 + 24 g.
  const float g = (1380.0f - 113.0f) / 48.0f;
  // Finding the marker by colour relies on nothing else in the row using the accent colour.
  const ImRect marker = ui.bounds_of(theme_accent_color());
  EXPECT_NEAR(marker.Min.x, 67 + 24 * g, 1.0f);  // the edge's anti-aliasing fringe aside

  ui.frame([&] { draw_level_meter(0.0f, true, 5.0f, "Речь"); });
  EXPECT_TRUE(ui.drew_text("0 %"));
  EXPECT_FALSE(ui.has_color_in(GREEN));
  const ImRect far = ui.bounds_of(theme_accent_color());
  EXPECT_LE(far.Max.x, 1380.0f) << "a marker past full scale is kept on its row";
  // The left end is checked on the helper directly: a negative marker must not leave the row
  // either.
  EXPECT_GE(meter_marker_x(0, 1380, -3.0f), 0.0f);
}

TEST(SettingWidgets, CardGivesItsContentTheInnerWidthAndTakesItsHeight) {
  HeadlessFrame ui;
  float inner = 0;
  float after = 0, spacing = 0;
  ui.frame([&] {
    spacing = ImGui::GetStyle().ItemSpacing.y;
    settings_card([&](float w) {
      inner = w;
      draw_settings_card_header("mic", "Микрофон");
      draw_settings_card_separator();
    });
    // The cursor after the card is where the next item would start, so it reveals the height the
    // card claimed.
    after = ImGui::GetCursorScreenPos().y;
  });
  EXPECT_FLOAT_EQ(inner, 1380 - 36);
  EXPECT_TRUE(ui.drew_text("Микрофон"));
  // 14 + header 27 + spacing 6 + separator 1 + 14, then the window's item spacing.
  EXPECT_NEAR(after, 14 + 27 + 6 + 1 + 14 + spacing, 1.0f);
  EXPECT_TRUE(ui.has_color_in(theme_color(ThemeRole::panel)));
}

TEST(SettingWidgets, TheOpenPushToTalkListShowsEveryKeyWhole) {
  HeadlessFrame ui(HeadlessFrame::Options{ImVec2(600, 800), true, ImVec2(10, 10)});
  nlohmann::json settings{{"ptt", true}};
  ui.frame([&] { settings_card([&](float) { draw_input_mode_card(settings); }); });
  // Opened as a click would, through the toolkit's activation of the chooser.
  ui.frame([&] {
    settings_card([&](float) { draw_input_mode_card(settings); });
    // The ID is hashed from the current window, so this has to run inside the frame that draws the
    // chooser. The toolkit acts on the request in the following frame.
    ImGui::ActivateItemByID(ImGui::GetCurrentWindow()->GetID("##ptt_key"));
  });
  // One frame takes the activation and opens the list; the further ones let the toolkit size the
  // popup from its measured content.
  for (int i = 0; i < 3; ++i) ui.frame([&] { settings_card([&](float) { draw_input_mode_card(settings); }); });
  // The stack is checked first because back() needs an element.
  ImGuiWindow* popup = GImGui->OpenPopupStack.Size > 0 ? GImGui->OpenPopupStack.back().Window : nullptr;
  ASSERT_NE(popup, nullptr) << "no key list opened";
  // A scroll range of zero means that the whole content fits in the popup.
  EXPECT_EQ(popup->ScrollMax.y, 0.0f) << "the list is cut: " << popup->ContentSize.y << " of content in "
                                      << popup->InnerRect.GetHeight();
  EXPECT_FALSE(popup->ScrollbarY);
}
