/*
 * Draws two pickers that apply a click at once: the user's own status and the notification level
 * of one room. Both read the current choice from the settings every frame and keep no state of
 * their own. A click stores the new value, saves the settings, closes the dialog and ends the
 * drawing; a status is also sent to the service. The position of an option in its table is the
 * number stored for it.
 */
#include "desktop/availability_dialog.h"

#include <array>

#include "base/json_access.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "state/settings.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
struct ModeRow {
  const char* text;
  ImU32 dot;
};
// The order is part of the stored format, so rows must not be rearranged. Index 2, for instance,
// is the value the message alerts compare with to stay silent.
constexpr std::array<ModeRow, 4> MODES = {{
    {"В сети", COLOR_GREEN},
    {"Отошёл", COLOR_AWAY},
    {"Не беспокоить", COLOR_RED},
    {"Невидимый", COLOR_INACTIVE},
}};
// Positions match NOTIFY_ALL, NOTIFY_MENTIONS and NOTIFY_NONE, that is 0, 1 and 2.
constexpr std::array<const char*, 3> LEVELS = {"Все сообщения", "Только упоминания и ответы", "Без уведомлений"};

constexpr float ROW_HEIGHT = 42;
constexpr float ROW_RADIUS = 8;
constexpr float DOT_RADIUS = 6;
constexpr float DOT_X = 23;
constexpr float TEXT_X = 43;
constexpr float MODE_TEXT_SIZE = 15;
constexpr float HINT_SIZE = 13;

void hint(const char* text) { label(sized_text(text, HINT_SIZE, TEXT_MUTED)); }

// One status row; true when clicked.
bool mode_row(int mode, bool current, float width) {
  // The button has the same name in every row, so the mode number makes its id unique.
  ImGui::PushID(mode);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Submitted before painting because the fill depends on whether this item is hovered; the row is
  // then drawn over the area the button took.
  const bool clicked = ImGui::InvisibleButton("mode", ImVec2(width, ROW_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // The current mode keeps its fill under the mouse; hover shows only on the other rows.
  const ThemeRole fill = current ? ThemeRole::selected : hovered ? ThemeRole::hover : ThemeRole::surface;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + width, at.y + ROW_HEIGHT), theme_color(fill), ROW_RADIUS);
  const float middle = at.y + ROW_HEIGHT / 2;
  draw->AddCircleFilled(ImVec2(at.x + DOT_X, middle), DOT_RADIUS, MODES[mode].dot);
  // The text may use what lies right of its start, less a margin of 8: a row 300 wide leaves 249.
  paint_elided_text(draw, at.x + TEXT_X, middle, MODES[mode].text, width - TEXT_X - 8, MODE_TEXT_SIZE, TEXT_BRIGHT,
                    true);
  return clicked;
}

void draw_status_picker(AppState& app, float width) {
  const std::int64_t current = availability_mode_setting(app.settings);
  for (int mode = 0; mode < static_cast<int>(MODES.size()); ++mode) {
    if (!mode_row(mode, mode == current, width)) continue;
    app.settings["availability"] = mode;
    send_request(app, availability_request(mode));
    save_settings(app);
    close_dialog(app);
    // The dialog is closed by now, so the remaining rows and the hint are not drawn.
    return;
  }
  hint(
      "В режиме «Не беспокоить» сообщения приходят без уведомлений и вызовов. В режиме невидимости вас всё равно "
      "видно в голосовом канале.");
}

void draw_level_picker(AppState& app, float width) {
  const std::int64_t room = json_i64(app.dialog_data, "id");
  // The stored number as it is: one outside the three levels (which notifies
  // like every message) marks no button as current.
  const auto current =
      json_as_i64(json_at(json_at(app.settings, "notifications"), per_user_key(app.own_uid, room))).value_or(0);
  for (int level = 0; level < static_cast<int>(LEVELS.size()); ++level) {
    ImGui::PushID(level);
    const ImU32 fill = level == current ? theme_accent_strong_color() : theme_surface_color();
    const bool clicked = themed_button(LEVELS[level], fill, width);
    ImGui::PopID();
    if (!clicked) continue;
    // Changes only the settings in memory; the save that follows is what keeps the level.
    store_room_notify_level(app, room, level);
    save_settings(app);
    close_dialog(app);
    return;
  }
  hint(
      "Применяется на этом компьютере. Системные уведомления рабочего стола включаются отдельно в настройках, на "
      "странице «Уведомления».");
}
}  // namespace

std::int64_t availability_mode_setting(const Json& settings) {
  const auto mode = json_as_i64(json_at(settings, "availability"));
  // A stored 4 or a missing value gives 0, so the picker has a row to mark for any stored value.
  return mode && *mode >= 0 && *mode < static_cast<std::int64_t>(MODES.size()) ? *mode : 0;
}

void store_room_notify_level(AppState& app, std::int64_t room, std::int64_t level) {
  Json& levels = app.settings["notifications"];
  // Also covers the first level ever stored, when indexing has just created a null.
  if (!levels.is_object()) levels = Json::object();
  // The cast needs a level of 0 or more, since a negative one would wrap to a huge number. The key
  // includes the user's id, so accounts sharing these settings keep separate levels.
  levels[per_user_key(app.own_uid, room)] = static_cast<std::uint64_t>(level);
}

void draw_availability_page(AppState& app, std::string_view kind, float width) {
  if (kind == "availability") draw_status_picker(app, width);
  else draw_level_picker(app, width);
}
