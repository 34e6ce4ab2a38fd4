// The settings window (dialog "settings"): a navigation column with the
// user's identity, seven tabs in two sections, the logo and the version, and
// a content column with the page's title, a round close button and the page,
// which scrolls on its own. Controls edit the settings document in memory;
// the shell saves it and applies the voice settings when the window closes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "imgui.h"
#include "state/app_state.h"

struct SettingsTab {
  const char* icon;
  const char* label;  // also the page's title
  std::int64_t page;
};
inline constexpr std::array<SettingsTab, 7> SETTINGS_TABS{{
    {"user-round", "Моя учётная запись", 3},
    {"mic", "Голос и звук", 0},
    {"audio-lines", "Обработка голоса", 1},
    {"signal", "Качество связи", 4},
    {"palette", "Внешний вид", 2},
    {"bell", "Уведомления", 5},
    {"gamepad-2", "Игровой оверлей", 6},
}};
inline constexpr const char* SETTINGS_VERSION_TEXT = "Kestrune  3.1.0";

// The section heading above a tab row, or null.
const char* settings_section_heading(std::size_t row);
// "page" of the dialog data as an integer (0 when missing or not an integer
// that fits); values outside 0..6 are kept and select no tab.
std::int64_t settings_page(const Json& dialog_data);
// The title of a page: its tab's label, page 0's for a page out of range.
const char* settings_page_title(std::int64_t page);
// The window's geometry for a size, relative to its top-left corner.
struct SettingsLayout {
  float nav_width = 0;
  float margin = 0;
  bool compact = false;
  float row_height = 0;
  float section_gap = 0;
  std::array<float, SETTINGS_TABS.size()> row_top{};
  std::array<float, 2> heading_centre{};  // y of "ОБЩЕНИЕ" and "ПРИЛОЖЕНИЕ"
  bool logo_shown = false;
};
SettingsLayout settings_layout(float width, float height);

// What the window draws through other subsystems.
struct SettingsWindowParts {
  std::function<void(AppState&, ImDrawList*, ImVec2 centre, std::int64_t user, float size, bool status_dot)>
      draw_avatar;
  // The two-factor block at the top of the account page's security card.
  std::function<void(AppState&, float width)> draw_account_security;
};

void draw_settings_window(AppState& app, float width, float height, const SettingsWindowParts& parts = {});
void draw_settings_page(AppState& app, float width, std::int64_t page, const SettingsWindowParts& parts = {});
void draw_theme_picker(Json& settings);
void draw_account_card(AppState& app, float width, const SettingsWindowParts& parts);
void draw_profile_buttons(AppState& app);
void draw_security_card(AppState& app, float width, const SettingsWindowParts& parts);
void draw_interface_card(Json& settings);
void draw_overlay_card(AppState& app, float width);
