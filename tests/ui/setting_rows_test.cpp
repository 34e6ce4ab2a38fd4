/*
 * Drives the settings rows through HeadlessFrame with real pointer and keyboard input, then checks
 * both the picture and the JSON behind it. The rule running through the tests is that drawing,
 * hovering or focusing a row leaves the document alone, and only an actual edit stores a value. A
 * value of the wrong type is shown as the default, or as an empty text field, until such an edit
 * replaces it. Knob positions are read back from the vertices in TEXT_BRIGHT.
 */
#include "ui/setting_rows.h"

#include <gtest/gtest.h>

#include "headless_frame.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {
// Must equal the default display width of HeadlessFrame: the rows span it, and the expected
// positions are measured from its right edge.
constexpr float W = 1380;
// Knob centre x from its bright inner vertices.
float knob_x(const HeadlessFrame& ui) { return ui.bounds_of(TEXT_BRIGHT).GetCenter().x; }
}  // namespace

TEST(SettingRows, SwitchOverAStringShowsTheDefaultAndOneClickStoresItsOpposite) {
  for (bool fallback : {false, true}) {
    HeadlessFrame ui;
    json settings = json::parse(R"({"hud": "yes", "other": 1})");
    auto draw = [&] { setting_switch_row(settings, "hud", "Оверлей в играх", fallback); };
    ui.frame(draw);
    // The knob centre is at 1380 - 38 + 11 = 1353 when off and 1380 - 11 = 1369 when on.
    const float off_x = W - 38 + 11, on_x = W - 11;
    EXPECT_NEAR(knob_x(ui), fallback ? on_x : off_x, 1.0f);
    EXPECT_EQ(settings["hud"], "yes");
    // The label side of the row is part of the target too.
    ui.click_at({40, 16}, draw);
    // The click stores the opposite of what was shown, so the string gives way to a boolean.
    EXPECT_EQ(settings["hud"], json(!fallback));
    EXPECT_EQ(settings["other"], 1);
  }
}

TEST(SettingRows, SwitchCreatesAMissingKeyAndAnimatesItsKnobOverAFewFrames) {
  HeadlessFrame ui;
  json settings;  // null: becomes an object at the first write
  auto draw = [&] { setting_switch_row(settings, "silent", "Без звука", false); };
  ui.frame(draw);
  EXPECT_TRUE(settings.is_null());
  EXPECT_TRUE(ui.has_color_in(rgb(0x484B5D)));
  ui.click_at({700, 16}, draw);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings["silent"], true);
  EXPECT_TRUE(ui.has_color_in(theme_accent_strong_color()));
  const float off_x = W - 38 + 11, on_x = W - 11;
  float x = knob_x(ui);
  EXPECT_GT(x, off_x);
  EXPECT_LT(x, on_x);  // 0.12 s do not pass in three 1/60 s frames
  // These two frames add 0.12 s, the whole travel, so the knob arrives however far it had come.
  ui.frame(draw, 0.06f);
  ui.frame(draw, 0.06f);
  EXPECT_NEAR(knob_x(ui), on_x, 1.0f);
}

TEST(SettingRows, SwitchTrackBrightensWhenHoveredWhileOff) {
  HeadlessFrame ui;
  json settings = json::object();
  auto draw = [&] { setting_switch_row(settings, "desktop", "Уведомления", false); };
  ui.frame(draw);
  ui.move_mouse({500, 10});
  // The move was only queued; the hover shows in this frame.
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(rgb(0x63677C)));
  EXPECT_FALSE(ui.has_color_in(rgb(0x484B5D)));
  EXPECT_TRUE(settings.empty());
}

TEST(SettingRows, SwitchRowGrowsWithAWrappedLabel) {
  HeadlessFrame ui({.display = {300, 400}});
  json settings = json::object();
  float after = 0;
  ui.frame([&] {
    setting_switch_row(settings, "preview_alert",
                       "Показывать имя автора и текст сообщения в уведомлениях на рабочем столе", false);
    // The row starts at y 0, so the cursor's y is the row's height plus the spacing below it.
    after = ImGui::GetCursorScreenPos().y;
  });
  EXPECT_GT(after, 33 + 6);  // two lines of 14 px and 10 px of room exceed the 33 px minimum
}

TEST(SettingRows, SwitchTogglesFromTheKeyboard) {
  HeadlessFrame ui;
  json settings = json::object();
  auto draw = [&] { setting_switch_row(settings, "reduced", "Меньше движения", false); };
  ui.frame(draw);
  // Tab goes down and up in frames of its own, so the row has the focus before Space is sent.
  ui.key(ImGuiKey_Tab, true);
  ui.frame(draw);
  ui.key(ImGuiKey_Tab, false);
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(theme_accent_color()));  // focus ring
  ui.key(ImGuiKey_Space, true);
  ui.frame(draw);
  ui.key(ImGuiKey_Space, false);
  ui.frame(draw);
  ui.frame(draw);
  EXPECT_EQ(settings["reduced"], true);
}

TEST(SettingRows, SliderShowsAStoredValueClampedAndKeepsItUntilMoved) {
  // With a range of 0 to 100, 250 is drawn at the right end and -3 at the left. A missing key
  // shows the default 80, and so does 50.0, because a float does not count as a stored integer.
  struct Case {
    const char* doc;
    float handle_at;  // 0 left end, 1 right end
  } cases[] = {
      {R"({"volume": 250})", 1.0f},  {R"({"volume": -3})", 0.0f}, {R"({"volume": 50})", 0.5f}, {R"({})", 0.8f},
      {R"({"volume": 50.0})", 0.8f},
  };
  for (const Case& c : cases) {
    HeadlessFrame ui;
    json settings = json::parse(c.doc);
    const json stored = settings;
    // Several frames, to show that repeated drawing does not write the clamped or default value
    // back.
    for (int i = 0; i < 3; ++i) ui.frame([&] { setting_slider_row(settings, "volume", "Громкость", 80, 100); });
    EXPECT_EQ(settings, stored) << c.doc;
    // The handle's centre runs from 9.8 to 1370.2, so a value of 50 puts it at 690.
    const float left = 2 + 7.8f, right = W - 2 - 7.8f;
    EXPECT_NEAR(knob_x(ui), left + (right - left) * c.handle_at, 2.0f) << c.doc;
    EXPECT_TRUE(ui.drew_text(std::to_string(static_cast<int>(c.handle_at * 100)))) << c.doc;
  }
}

TEST(SettingRows, MovingTheSliderStoresAnIntegerWithinItsRange) {
  HeadlessFrame ui;
  json settings = json::parse(R"({"volume": 250})");
  auto draw = [&] { setting_slider_row(settings, "volume", "Громкость", 80, 200); };
  ui.frame(draw);
  const float slider_y = 21 + 6 + 8;
  // 250 is above the maximum of 200, so the handle starts at the right end, where this drag picks
  // it up.
  ui.drag({W - 10, slider_y}, {W / 2, slider_y}, draw);
  ASSERT_TRUE(settings["volume"].is_number_integer());
  EXPECT_NEAR(settings["volume"].get<double>(), 100, 2);
  // The pointer leaves the display here and in the next drag; the value stops at the end of its
  // range.
  ui.drag({W / 2, slider_y}, {-200, slider_y}, draw);
  EXPECT_EQ(settings["volume"], 0);
  ui.drag({10, slider_y}, {W + 300, slider_y}, draw);
  EXPECT_EQ(settings["volume"], 200);
}

TEST(SettingRows, LabelledSliderSnapsToItsStep) {
  HeadlessFrame ui;
  std::int64_t value = 40;
  int changes = 0;
  auto draw = [&] {
    if (labelled_slider_row("Буфер", value, 20, 100, 20, " мс")) ++changes;
  };
  ui.frame(draw);
  ASSERT_TRUE(ui.drew_text("40 мс"));
  EXPECT_EQ(ui.find_text("40 мс")->family, FontFamily::bold);
  EXPECT_EQ(ui.find_text("40 мс")->color, theme_accent_color());
  const float slider_y = 21 + 6 + 8;
  // The drag starts near the handle, as 40 is a quarter of the way from 20 to 100. It ends at a
  // raw value of about 69, whose nearest step is 60.
  ui.drag({W * 0.25f, slider_y}, {W * 0.61f, slider_y}, draw);
  EXPECT_EQ(value % 20, 0);
  EXPECT_EQ(value, 60);  // 20 + 0.5 * 80 = 60 (nearest step)
  EXPECT_GE(changes, 1);
}

TEST(SettingRows, SnappingAndKnobTravelRules) {
  // Steps count from lo, and the result stays on a step within the range: 99 with a maximum of 90
  // gives 80, not 90. A step of 0 only clamps. The full 64-bit range must not overflow, although
  // hi - lo does not fit in an int64. With lo above hi, lo wins.
  struct Snap {
    std::int64_t value, lo, hi, step, expected;
  } snaps[] = {
      {55, 20, 100, 20, 60}, {49, 20, 100, 20, 40}, {100, 20, 100, 20, 100},
      {99, 20, 90, 20, 80},  {5, 20, 100, 20, 20},  {7, 0, 10, 0, 7},
      {7, 0, 10, 1, 7},      {-5, 0, 10, 1, 0},     {INT64_MAX, INT64_MIN, INT64_MAX, 1, INT64_MAX},
      {3, 5, 1, 1, 5},
  };
  for (const Snap& s : snaps) EXPECT_EQ(snap_to_step(s.value, s.lo, s.hi, s.step), s.expected) << s.value;
  // The whole travel takes 0.12 s, so 0.06 s moves the knob by half and 0.03 s by a quarter,
  // stopping at either end.
  EXPECT_FLOAT_EQ(switch_knob_step(0, true, 0.06f), 0.5f);
  EXPECT_FLOAT_EQ(switch_knob_step(0.9f, true, 0.06f), 1.0f);
  EXPECT_FLOAT_EQ(switch_knob_step(1, false, 0.03f), 0.75f);
  EXPECT_FLOAT_EQ(switch_knob_step(0, false, 0.5f), 0.0f);
}

TEST(SettingRows, TextFieldOverANumberShowsEmptyAndStoresOnlyWhenTyped) {
  HeadlessFrame ui;
  json data = json::parse(R"({"name": 5})");
  auto draw = [&] { json_text_field(data, "name", "Название", "Добро пожаловать, {user}!"); };
  ui.frame(draw);
  EXPECT_TRUE(ui.has_color_in(TEXT_MUTED));  // caption and hint
  // Focusing the field is not an edit.
  ui.click_at({100, 40}, draw);
  ui.frame(draw);
  EXPECT_EQ(data["name"], 5);
  ui.type_text("Бот");
  ui.frame(draw);
  // The typed text replaces the number and is not appended to a "5".
  EXPECT_EQ(data["name"], "Бот");
  ui.type_text("!");
  ui.frame(draw);
  EXPECT_EQ(data["name"], "Бот!");
  ui.key(ImGuiKey_Backspace, true);
  ui.frame(draw);
  ui.key(ImGuiKey_Backspace, false);
  ui.frame(draw);
  EXPECT_EQ(data["name"], "Бот");
}

TEST(SettingRows, RowsNeverWriteIntoSomethingThatIsNotAnObject) {
  HeadlessFrame ui;
  // An array has no keys to store under, so neither the click nor the typing may change it.
  json list = json::array({1, 2});
  auto draw = [&] {
    setting_switch_row(list, "hud", "Оверлей", false);
    json_text_field(list, "date", "Дата", "ДД.ММ.ГГГГ ЧЧ:ММ");
  };
  ui.frame(draw);
  ui.click_at({100, 16}, draw);
  // The field begins at 39, below the 33 px row and the 6 px gap; 40 px further down is the spot
  // that focuses a text field drawn at the top.
  ui.click_at({100, 33 + 6 + 40}, draw);
  ui.type_text("1");
  ui.frame(draw);
  EXPECT_EQ(list, json::array({1, 2}));
}
