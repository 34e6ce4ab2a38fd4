/*
 * Checks how a settings document selects a theme and how that choice reaches the colour getters
 * and an ImGui style. The selection lives in the global CURRENT_THEME: colour lookups read it, and
 * apply_theme_setting updates it together with the style passed in. Tests that change it hold a
 * ThemeReset, so the next test starts from theme 0 again.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {
// Compares components exactly, without a tolerance, so returning to a theme has to reproduce
// identical floats in every colour slot.
bool same_colors(const ImGuiStyle& a, const ImGuiStyle& b) {
  for (int i = 0; i < ImGuiCol_COUNT; ++i) {
    const ImVec4& x = a.Colors[i];
    const ImVec4& y = b.Colors[i];
    if (x.x != y.x || x.y != y.y || x.z != y.z || x.w != y.w) return false;
  }
  return true;
}

struct ThemeReset {
  // Runs on scope exit, so the global is restored even when a fatal assertion returns from the
  // test early.
  ~ThemeReset() { CURRENT_THEME = 0; }
};
}  // namespace

TEST(Theme, SettingPicksTheThemeOnlyFromNonNegativeIntegers) {
  struct Case {
    const char* doc;
    int expected;
  } cases[] = {
      {R"({"theme": 7})", 3},
      {R"({"theme": -1})", 0},
      {R"({"theme": -2})", 0},
      {R"({"theme": 1.5})", 0},
      {R"({"theme": 2.0})", 0},
      {R"({"theme": "2"})", 0},
      {R"({})", 0},
      {R"({"theme": 0})", 0},
      {R"({"theme": 1})", 1},
      {R"({"theme": 2})", 2},
      {R"({"theme": 3})", 3},
      {R"({"theme": 4})", 3},
      {R"({"theme": true})", 0},
      {R"({"theme": null})", 0},
      {R"({"theme": 18446744073709551615})", 3},
      {R"([2])", 0},
  };
  // Integers above 3 are held at 3, while negatives, fractions, strings, booleans, null and a
  // non-object root give 0. Even 2.0 is refused, as JSON parses it as a float.
  // 18446744073709551615 must yield 3; read as a signed 64-bit value it would turn into -1 and
  // yield 0.
  for (const Case& c : cases) EXPECT_EQ(theme_index_from_settings(json::parse(c.doc)), c.expected) << c.doc;
}

TEST(Theme, RolesReadTheCurrentThemesColumnAsOpaqueColours) {
  ThemeReset reset;
  CURRENT_THEME = 0;
  EXPECT_EQ(theme_background_color(), rgb(0x101116));
  EXPECT_EQ(theme_accent_strong_color(), IM_COL32(0x79, 0x61, 0xF5, 0xFF));
  CURRENT_THEME = 2;
  EXPECT_EQ(theme_accent_color(), rgb(0xF9A9D2));
  EXPECT_EQ(theme_surface_color(), rgb(0x402B45));
  EXPECT_EQ(theme_color(ThemeRole::hover), rgb(0x392840));
  CURRENT_THEME = 3;
  EXPECT_EQ(theme_color(ThemeRole::selected), rgb(0x37393E));
  EXPECT_EQ(theme_color(ThemeRole::panel, 1), rgb(0x101E25));
}

TEST(Theme, MemberColoursWrapModuloEight) {
  EXPECT_EQ(member_color(0), rgb(0x7961EE));
  EXPECT_EQ(member_color(9), rgb(0x239B92));
  EXPECT_EQ(member_color(7), rgb(0x418BB6));
  // The remainder has to be non-negative: -1 maps to 7, whereas C++ gives -1 % 8 == -1. INT64_MIN
  // is a multiple of 8 and lands on 0, and it has no positive counterpart in 64 bits, so negating
  // it first would overflow.
  EXPECT_EQ(member_color(-1), rgb(0x418BB6));
  EXPECT_EQ(member_color(INT64_MIN), rgb(0x7961EE));
}

TEST(Theme, ChangingTheThemeRecoloursTheStyleAndChangingBackRestoresIt) {
  ThemeReset reset;
  ImGuiStyle style;
  CURRENT_THEME = 0;
  build_base_style(style);
  // A copy taken before any switch, against which the round trip at the end is compared.
  const ImGuiStyle first = style;
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]), TEXT_NORMAL);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]), rgb(0x17181F));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Button]), rgb(0x292B37));
  EXPECT_EQ(style.ItemSpacing.x, 8.0f);
  EXPECT_EQ(style.ItemSpacing.y, 6.0f);
  EXPECT_EQ(style.FramePadding.x, 10.0f);
  EXPECT_EQ(style.FramePadding.y, 7.0f);
  EXPECT_EQ(style.FrameRounding, 9.0f);
  EXPECT_EQ(style.WindowRounding, 14.0f);

  // The return value tells whether the theme changed. Index 0 is already current, so the answer is
  // false.
  EXPECT_FALSE(apply_theme_setting(json::parse(R"({"theme": 0})"), style));
  EXPECT_TRUE(apply_theme_setting(json::parse(R"({"theme": 2})"), style));
  EXPECT_EQ(CURRENT_THEME, 2);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_TextSelectedBg]), rgb(0xB64686));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_ButtonHovered]), rgb(0x4C3753));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]), TEXT_NORMAL);
  EXPECT_FALSE(same_colors(style, first));
  // Sizes are not part of a theme.
  EXPECT_EQ(style.ItemSpacing.x, 8.0f);

  EXPECT_FALSE(apply_theme_setting(json::parse(R"({"theme": 2})"), style));
  // The string "1" is not an integer and selects theme 0. Coming from theme 2 that is still a
  // change, hence true.
  EXPECT_TRUE(apply_theme_setting(json::parse(R"({"theme": "1"})"), style));
  EXPECT_EQ(CURRENT_THEME, 0);
  EXPECT_TRUE(same_colors(style, first));
}
