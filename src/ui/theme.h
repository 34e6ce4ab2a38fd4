// The four colour themes, the fixed colours shared by every screen and the
// toolkit style derived from the current theme. Screens ask for a role's
// colour each time they paint, so a theme change recolours the next frame.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "imgui.h"

// Opaque colour from 0xRRGGBB, packed the way the toolkit's draw lists take it.
constexpr ImU32 rgb(std::uint32_t rrggbb) {
  return IM_COL32((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF, 0xFF);
}
inline ImVec4 color_vec4(ImU32 color) { return ImGui::ColorConvertU32ToFloat4(color); }
// The colour with its opacity replaced by `alpha` (0..255).
constexpr ImU32 with_alpha(ImU32 color, std::uint8_t alpha) {
  return (color & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

// Fixed colours, the same in every theme.
inline constexpr ImU32 TEXT_BRIGHT = rgb(0xF4F4FB);  // titles, names, button labels
inline constexpr ImU32 TEXT_NORMAL = rgb(0xDBDCE8);  // body text, resting icons
inline constexpr ImU32 TEXT_MUTED = rgb(0xA6A7BA);   // captions, hints
inline constexpr ImU32 COLOR_GREEN = rgb(0x50D7A1);  // online, in a call
inline constexpr ImU32 COLOR_RED = rgb(0xFF7988);    // offline, muted, hang-up, unread
inline constexpr ImU32 COLOR_AWAY = rgb(0xF4BF69);
inline constexpr ImU32 COLOR_INACTIVE = rgb(0x898BA1);  // invisible, inactive icons, chevrons
inline constexpr ImU32 COLOR_ORANGE = rgb(0xFFB779);    // profile decoration
inline constexpr ImU32 COLOR_TRANSPARENT = IM_COL32(0, 0, 0, 0);

// Fixed colours of single screens.
inline constexpr ImU32 TEXT_FAINT = rgb(0x898BA1);             // message times, "изменено", day separators
inline constexpr ImU32 TEXT_CODE = rgb(0x9DEBD0);              // inline code and code blocks
inline constexpr ImU32 NAME_BOT = rgb(0x50D7A1);               // a bot's name over its messages
inline constexpr ImU32 NAME_OWNER = rgb(0xFFC787);             // the space owner's name
inline constexpr ImU32 NAME_OWN = rgb(0xA6A0FF);               // the user's own name
inline constexpr ImU32 MESSAGE_ROW_HIGHLIGHT = rgb(0x22242E);  // a message row under the pointer
inline constexpr ImU32 OFFLINE_BANNER_FILL = rgb(0x653747);    // "no connection" banners
inline constexpr ImU32 RAISED_HAND_COLOR = rgb(0xFFC46B);      // a raised hand in a voice channel
inline constexpr ImU32 LIVE_BADGE_FILL = rgb(0xC44367);        // the badge of a live screen share
inline constexpr ImU32 SEND_BUTTON_HOVER = rgb(0x987EFF);
inline constexpr ImU32 CONFIRM_BUTTON_FILL = rgb(0xB1445D);  // confirming a destructive action
inline constexpr ImU32 SIGN_IN_CARD_RIM = rgb(0x626080);
inline constexpr ImU32 SIGN_IN_CARD_FILL = rgb(0x191922);
inline constexpr ImU32 SWITCH_TRACK_OFF = rgb(0x484B5D);
inline constexpr ImU32 SWITCH_TRACK_OFF_HOVERED = rgb(0x63677C);
inline constexpr ImU32 SLIDER_RAIL = rgb(0x45495B);
inline constexpr ImU32 WELCOME_CARD_SHADE = IM_COL32(0, 0, 0, 58);  // darkens the picture under the greeting
inline constexpr int DIALOG_BACKDROP_ALPHA = 170;
inline constexpr ImU32 DIALOG_BACKDROP = IM_COL32(0, 0, 0, DIALOG_BACKDROP_ALPHA);  // dims the window behind a dialog
inline constexpr ImU32 HUD_CARD_FILL = rgb(0x13141E);                   // the in-game card, under its opacity
inline constexpr ImU32 HUD_TALK_FILL = IM_COL32(0x2F, 0xB2, 0x84, 34);  // the row of someone talking
inline constexpr ImU32 HUD_SEPARATOR = IM_COL32(255, 255, 255, 26);
inline constexpr ImU32 DANGER_BUTTON_FILL = rgb(0x753445);  // delete, ban, leave, stop, end
inline constexpr ImU32 LOGOUT_BUTTON_FILL = rgb(0x743746);
inline constexpr ImU32 TEXT_WARNING = rgb(0xFFC787);      // notes that warn before an action
inline constexpr ImU32 LEVEL_METER_LOUD = rgb(0xF6A85B);  // a level meter past its threshold
// The overlay preview's resting dots and bars: faint whites over the theme's background.
inline constexpr ImU32 OVERLAY_PREVIEW_DOT = IM_COL32(242, 242, 248, 77);
inline constexpr ImU32 OVERLAY_PREVIEW_BAR = IM_COL32(248, 248, 255, 38);
// A permission override's three choices.
inline constexpr ImU32 PERMISSION_ALLOW_FILL = rgb(0x20765A);
inline constexpr ImU32 PERMISSION_INHERIT_FILL = rgb(0x565971);
inline constexpr ImU32 PERMISSION_DENY_FILL = rgb(0xA43952);
// The share picker: the badge over a source's preview and the shade outside the crop draft.
inline constexpr ImU32 SHARE_BADGE_FILL = IM_COL32(0, 0, 0, 0xB6);
inline constexpr ImU32 CROP_OUTSIDE_SHADE = IM_COL32(0, 0, 0, 0xA7);
// The border drawn round the camera inset inside the shared picture.
inline constexpr ImU32 CAMERA_INSET_BORDER = rgb(0xB6CFFA);

// Opacities laid over a themed colour.
inline constexpr std::uint8_t TEXT_SELECTION_ALPHA = 0x90;  // selected message text, over accent_strong
inline constexpr std::uint8_t DISABLED_BUTTON_FILL_ALPHA = 110;
inline constexpr std::uint8_t DISABLED_BUTTON_TEXT_ALPHA = 140;
inline constexpr std::uint8_t HOVERED_BUTTON_FILL_ALPHA = 220;

// Member and role colours, picked by "color" modulo 8.
inline constexpr ImU32 MEMBER_COLORS[8] = {rgb(0x7961EE), rgb(0x239B92), rgb(0xE16E88), rgb(0x577FD7),
                                           rgb(0xCC804D), rgb(0x9071CF), rgb(0x4C9F69), rgb(0x418BB6)};
// Negative values wrap the same way as positive ones (-1 is the last colour).
ImU32 member_color(std::int64_t color);

enum class ThemeRole {
  background,     // space rail, input frames, darkest background
  panel,          // side bar, member column, windows, popups
  canvas,         // the main window's central area
  surface,        // raised elements, resting widgets, icon-button hover
  separator,      // 1 px lines, window strokes, hovered widgets
  hover,          // hovered rows and hit areas
  selected,       // selected rows, pressed and open widgets
  accent,         // links, highlighted icons and text
  accent_strong,  // filled buttons, text selection
};

inline constexpr int THEME_COUNT = 4;
// Shown by the theme picker; the setting stores the index only.
inline constexpr const char* THEME_NAMES[THEME_COUNT] = {"Космос", "Океан", "Сакура", "Графит"};

// Fixed colours that follow the theme, by theme index.
inline constexpr ImU32 SOUND_TILE_FILLS[THEME_COUNT] = {rgb(0x363151), rgb(0x1B494D), rgb(0x562F55), rgb(0x37393E)};
inline constexpr ImU32 PROFILE_AVATAR_RIMS[THEME_COUNT] = {rgb(0x1D1E26), rgb(0x15282F), rgb(0x2D2032), rgb(0x191A1C)};

// Index of the current theme, 0..3. Per thread: only the interface thread
// paints, any other thread reads 0.
extern thread_local int CURRENT_THEME;

ImU32 theme_color(ThemeRole role);
ImU32 theme_color(ThemeRole role, int theme);
ImU32 theme_background_color();
ImU32 theme_accent_color();
ImU32 theme_surface_color();
ImU32 theme_accent_strong_color();

// "theme" of the settings: a non-negative integer number, clamped to 0..3;
// anything else (missing, negative, fractional, text) gives 0.
int theme_index_from_settings(const nlohmann::json& settings);

// Sets the themed entries of the style from the current theme; everything else
// (sizes, spacing, fonts) is left alone.
void build_theme_style(ImGuiStyle& style);

// The per-frame theme step: stores the setting's theme in CURRENT_THEME and
// rebuilds `style` only when the index changed. Returns whether it changed.
bool apply_theme_setting(const nlohmann::json& settings, ImGuiStyle& style);

// The base style installed once at start: the toolkit's dark style with our
// text colour, the current theme's colours, 8 x 6 between items, 10 x 7 inside
// frames and buttons, corner radius 9 for widgets and 14 for windows.
void build_base_style(ImGuiStyle& style);
