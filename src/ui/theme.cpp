/*
 * Maps colour roles to the current theme's packed colours and fills the toolkit style from them.
 * `apply_theme_setting` turns the settings into an index, stores it in `CURRENT_THEME` and has
 * `build_theme_style` read it back through `theme_color`. `build_base_style` lays the dark
 * defaults down first and the theme over them. Because the index is per thread, the style has to
 * be built on the thread that applied the setting.
 */
#include "ui/theme.h"

#include <algorithm>

#include "base/json_access.h"

thread_local int CURRENT_THEME = 0;

namespace {
// One row per role in ThemeRole order, one column per theme.
constexpr std::uint32_t THEME_TABLE[][THEME_COUNT] = {
    {0x101116, 0x0B141A, 0x1C121D, 0x0B0C0D},  // background
    {0x17181F, 0x101E25, 0x261929, 0x111214},  // panel
    {0x1D1E26, 0x15282F, 0x2D2032, 0x191A1C},  // canvas
    {0x292B37, 0x203B44, 0x402B45, 0x28292B},  // surface
    {0x30313E, 0x2B4651, 0x4C3753, 0x323336},  // separator
    {0x262834, 0x1E343C, 0x392840, 0x242529},  // hover
    {0x363151, 0x1B494D, 0x562F55, 0x37393E},  // selected
    {0xB39AFF, 0x66E0D1, 0xF9A9D2, 0xB4C9EF},  // accent
    {0x7961F5, 0x128B8E, 0xB64686, 0x52617C},  // strong accent
};

constexpr float WIDGET_ROUNDING = 9.0f;
constexpr float WINDOW_ROUNDING = 14.0f;
constexpr ImVec2 ITEM_SPACING{8.0f, 6.0f};
constexpr ImVec2 FRAME_PADDING{10.0f, 7.0f};
}  // namespace

ImU32 member_color(std::int64_t color) {
  // `%` keeps the sign of the dividend: -1 gives -1, which the next line turns into 7, while -8
  // gives 0 and needs no correction.
  std::int64_t index = color % 8;
  if (index < 0) index += 8;
  return MEMBER_COLORS[index];
}

ImU32 theme_color(ThemeRole role, int theme) {
  // Any theme index ends up inside the table, but the role is not checked: a new ThemeRole needs
  // its row in THEME_TABLE at the same position.
  theme = std::clamp(theme, 0, THEME_COUNT - 1);
  return rgb(THEME_TABLE[static_cast<int>(role)][theme]);
}

ImU32 theme_color(ThemeRole role) { return theme_color(role, CURRENT_THEME); }
ImU32 theme_background_color() { return theme_color(ThemeRole::background); }
ImU32 theme_accent_color() { return theme_color(ThemeRole::accent); }
ImU32 theme_surface_color() { return theme_color(ThemeRole::surface); }
ImU32 theme_accent_strong_color() { return theme_color(ThemeRole::accent_strong); }

int theme_index_from_settings(const nlohmann::json& settings) {
  const nlohmann::json& value = json_at(settings, "theme");
  // A huge unsigned number is still a non-negative integer: it clamps to the last theme.
  if (value.is_number_unsigned()) {
    // The minimum is taken in 64 bits, before narrowing: 4294967296 cast to int first would
    // typically become 0 instead of the last theme, 3.
    return static_cast<int>(std::min<std::uint64_t>(value.get<std::uint64_t>(), THEME_COUNT - 1));
  }
  // `is_number_integer` is true for unsigned values as well, so they had to be handled above: 2^63
  // read as a signed number would come out negative and give theme 0.
  if (value.is_number_integer()) {
    std::int64_t v = value.get<std::int64_t>();
    return v < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(v, THEME_COUNT - 1));
  }
  return 0;
}

void build_theme_style(ImGuiStyle& style) {
  auto set = [&style](ImGuiCol slot, ImU32 color) { style.Colors[slot] = color_vec4(color); };
  const ImU32 background = theme_color(ThemeRole::background);
  const ImU32 panel = theme_color(ThemeRole::panel);
  const ImU32 canvas = theme_color(ThemeRole::canvas);
  const ImU32 surface = theme_color(ThemeRole::surface);
  const ImU32 separator = theme_color(ThemeRole::separator);
  const ImU32 hover = theme_color(ThemeRole::hover);
  const ImU32 selected = theme_color(ThemeRole::selected);
  const ImU32 accent = theme_color(ThemeRole::accent);
  const ImU32 strong = theme_color(ThemeRole::accent_strong);

  // Selection and open headers (selectables, menus, combo items).
  set(ImGuiCol_TextSelectedBg, strong);
  set(ImGuiCol_Header, strong);
  set(ImGuiCol_HeaderHovered, separator);
  set(ImGuiCol_HeaderActive, selected);
  set(ImGuiCol_CheckMark, TEXT_BRIGHT);
  set(ImGuiCol_NavHighlight, accent);

  // Darkest background: text fields and scroll troughs.
  set(ImGuiCol_FrameBg, background);
  set(ImGuiCol_FrameBgHovered, hover);
  set(ImGuiCol_FrameBgActive, selected);
  set(ImGuiCol_ScrollbarBg, background);
  set(ImGuiCol_ScrollbarGrab, surface);
  set(ImGuiCol_ScrollbarGrabHovered, separator);
  set(ImGuiCol_ScrollbarGrabActive, selected);

  // Panels, windows and popups.
  set(ImGuiCol_ChildBg, canvas);
  set(ImGuiCol_WindowBg, panel);
  set(ImGuiCol_PopupBg, panel);
  set(ImGuiCol_MenuBarBg, panel);
  set(ImGuiCol_TitleBg, panel);
  set(ImGuiCol_TitleBgActive, panel);
  set(ImGuiCol_TitleBgCollapsed, panel);

  // Non-interactive widgets: strokes and separators.
  set(ImGuiCol_Border, separator);
  set(ImGuiCol_Separator, separator);
  set(ImGuiCol_SeparatorHovered, separator);
  set(ImGuiCol_SeparatorActive, accent);
  set(ImGuiCol_TextDisabled, TEXT_MUTED);
  set(ImGuiCol_TableBorderStrong, separator);
  set(ImGuiCol_TableBorderLight, separator);

  // Interactive widgets at rest, hovered and pressed (open is as pressed).
  set(ImGuiCol_Button, surface);
  set(ImGuiCol_ButtonHovered, separator);
  set(ImGuiCol_ButtonActive, selected);
  set(ImGuiCol_SliderGrab, TEXT_NORMAL);
  set(ImGuiCol_SliderGrabActive, TEXT_BRIGHT);
  set(ImGuiCol_ResizeGrip, surface);
  set(ImGuiCol_ResizeGripHovered, separator);
  set(ImGuiCol_ResizeGripActive, selected);
  set(ImGuiCol_Tab, surface);
  set(ImGuiCol_TabHovered, separator);
  set(ImGuiCol_TabActive, selected);
  set(ImGuiCol_TabUnfocused, surface);
  set(ImGuiCol_TabUnfocusedActive, selected);

  // These three are written again on every theme change, so other values put there do not survive
  // one. Spacing, padding, grab and popup rounding are set in `build_base_style` only and do.
  style.WindowRounding = WINDOW_ROUNDING;
  style.FrameRounding = WIDGET_ROUNDING;
  style.FrameBorderSize = 0.0f;
}

bool apply_theme_setting(const nlohmann::json& settings, ImGuiStyle& style) {
  int index = theme_index_from_settings(settings);
  // The index starts at 0, so settings that ask for theme 0 build nothing on the first call; the
  // style must already have come from `build_base_style`.
  if (index == CURRENT_THEME) return false;
  // Stored before the rebuild, which takes its colours through this variable; the other way round
  // the style would keep the old theme.
  CURRENT_THEME = index;
  build_theme_style(style);
  return true;
}

void build_base_style(ImGuiStyle& style) {
  // This fills the whole colour table, so it comes first. The text colour is set separately
  // because `build_theme_style` does not touch it.
  ImGui::StyleColorsDark(&style);
  style.Colors[ImGuiCol_Text] = color_vec4(TEXT_NORMAL);
  build_theme_style(style);
  style.ItemSpacing = ITEM_SPACING;
  style.FramePadding = FRAME_PADDING;
  style.GrabRounding = WIDGET_ROUNDING;
  style.PopupRounding = WIDGET_ROUNDING;
}
