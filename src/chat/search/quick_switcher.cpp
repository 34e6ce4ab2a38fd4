/*
 * Draws the room switcher afresh each frame and opens the room that Enter or a click chooses. The
 * typed text, the unread flag and the selected index live in the app's dialog state, so they carry
 * over from frame to frame. draw_quick_switcher reads them, has the rooms filtered and ordered,
 * moves the selection by the arrow keys and paints only the window of rows around it. Both ways of
 * choosing end in open_room_at_message, which other dialogs also call to jump to a message. A star
 * click changes the settings at once, but the order follows with the next frame's filter.
 */
#include "chat/search/quick_switcher.h"

#include "imgui.h"
#include "imgui_internal.h"

#include "state/actions.h"
#include "state/settings.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher_entries.h"
#include "state/dialog_state.h"
#include "net/protocol.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float ROW_HEIGHT = 47.0f;
constexpr float STAR_SPACE = 44.0f;  // right of the rows, for the star buttons
constexpr float STAR_SIZE = 32.0f;
constexpr const char* SWITCHER_FOOTER =
    "Стрелки для выбора, Enter для перехода. Избранные каналы показываются первыми.";

void toggle_favourite(AppState& app, const SwitcherEntry& entry) {
  Json& favourites = app.settings["favorites"];
  // Indexing a missing key yields null, so the first favourite also passes through here and gets
  // its object.
  if (!favourites.is_object()) favourites = Json::object();
  // not_favourite is the state before the click, so it is also the new value. Unstarring stores
  // false and keeps the key; favourite_rooms skips such keys.
  favourites[entry.key] = entry.not_favourite;
  save_settings(app);
}
}  // namespace

void draw_switcher_filter(bool unread, Json& data) {
  // The flag was read before the chips are drawn, so a click changes the list from the next frame
  // on.
  if (selectable_chip("Все каналы", !unread)) data["unread"] = false;
  ImGui::SameLine();
  if (selectable_chip("Непрочитанные", unread)) data["unread"] = true;
}

void open_room_at_message(AppState& app, std::int64_t room, std::int64_t message) {
  const ModelRoom* record = app.model.room(room);
  // The room is looked up before anything closes, so an unknown id leaves the dialog open and
  // raises a notice.
  if (!record) {
    set_notice(app, "Канал недоступен");
    return;
  }
  close_dialog(app);
  app.current_space = record->space;
  open_room(app, room);
  if (message > 0) send_request(app, locate_request(room, message));
}

void draw_quick_switcher(AppState& app, float width) {
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  bool enter = draw_search_field(app, true);
  std::string query = switcher_query(app.dialog_texts[0]);
  bool unread = json_bool_or(app.dialog_data, "unread", false);
  draw_switcher_filter(unread, app.dialog_data);

  // The rooms' titles are kept by the model until the next state.
  auto picks = filter_switcher_rooms(app.model, favourite_rooms(app.settings, app.own_uid), query, unread);
  if (picks.empty()) {
    label(sized_text("Подходящих каналов нет", 14.0f, TEXT_MUTED));
    return;
  }
  std::size_t sel =
      move_switcher_selection(json_i64(app.dialog_data, "index"), picks.size(), ImGui::IsKeyPressed(ImGuiKey_DownArrow),
                              ImGui::IsKeyPressed(ImGuiKey_UpArrow));
  // Stored after clamping, so an index left over from a longer list is corrected: with 3 picks, 9
  // becomes 2.
  app.dialog_data["index"] = sel;
  // title->room is a position in rooms(), not an id. Enter takes the selection after this frame's
  // arrow move, and 0 means that nothing was chosen.
  std::int64_t chosen = enter ? app.model.rooms()[picks[sel].title->room].id : 0;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  std::size_t start = switcher_window_start(sel);
  std::size_t end = std::min(picks.size(), start + SWITCHER_VISIBLE_ROWS);
  for (std::size_t p = start; p < end; ++p) {
    const SwitcherEntry entry = switcher_entry(app.model, picks[p], app.own_uid);
    // The widgets in each row are named "row" and "star", so the room's key is needed to tell
    // their ids apart.
    ImGui::PushID(entry.key.c_str());
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImVec2 size(width - STAR_SPACE, ROW_HEIGHT);
    bool clicked = ImGui::InvisibleButton("row", size);
    ImRect row(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    if (ImGui::IsItemHovered() || p == sel)
      draw->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::selected), 9.0f);
    float centre = row.GetCenter().y;
    std::string title = ellipsize(entry.label, 31);
    std::string place = ellipsize(entry.place, 34);
    ImVec2 title_size = measure_text(FontFamily::bold, 15.0f, title);
    ImVec2 place_size = measure_text(FontFamily::regular, 12.0f, place);
    draw_text(draw, FontFamily::bold, 15.0f, ImVec2(row.Min.x + 13, centre - 9 - title_size.y / 2), TEXT_BRIGHT, title);
    draw_text(draw, FontFamily::regular, 12.0f, ImVec2(row.Min.x + 13, centre + 10 - place_size.y / 2), TEXT_MUTED,
              place);
    if (!entry.read) draw->AddCircleFilled(ImVec2(row.Max.x - 13, centre), 4.0f, theme_accent_color());
    if (clicked) chosen = entry.room;
    // The star starts 6 right of the row and is 32 wide, so it ends at 38 of the 44 reserved and
    // never overlaps the row's button.
    ImRect star(ImVec2(row.Max.x + 6, row.Min.y + 9), ImVec2(row.Max.x + 6 + STAR_SIZE, row.Min.y + 9 + STAR_SIZE));
    if (icon_button(star, "star", "Избранное", entry.not_favourite ? COLOR_INACTIVE : COLOR_AWAY))
      toggle_favourite(app, entry);
    ImGui::PopID();
  }
  label(sized_text(SWITCHER_FOOTER, 12.0f, TEXT_MUTED));
  // Opening closes the dialog, so it waits until the rows are drawn. A click replaces Enter's
  // choice when both fall in one frame.
  if (chosen != 0) open_room_at_message(app, chosen, 0);
}
