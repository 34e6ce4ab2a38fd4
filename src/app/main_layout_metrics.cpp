/*
 * Turns the application record and window size into the choice of screen, the rectangles of the
 * main layout and the short texts around them. Nothing here draws or changes the record. The
 * drawing code picks the screen first, then decides on the member column, and passes that answer
 * in when it asks for the rectangles.
 */
#include "app/main_layout_metrics.h"

#include <algorithm>

#include "base/json_access.h"
#include "ui/theme.h"

const char* main_screen_name(MainScreen screen) {
  switch (screen) {
    case MainScreen::sign_in:
      return "sign-in";
    case MainScreen::waiting:
      return "waiting";
    case MainScreen::call_window:
      return "call";
    case MainScreen::main_layout:
      return "main";
  }
  // Reached only by a value outside the enumeration.
  return "main";
}

MainScreen choose_main_screen(const AppState& app, float width) {
  if (app.own_uid == 0) return app.resuming_session ? MainScreen::waiting : MainScreen::sign_in;
  if (!app.model.has_state()) return MainScreen::waiting;
  // A call view that is open but not full still takes the window when its chat leaves too little
  // room: at width 1100 the main area is 774, under 840, while at 1166 it is exactly 840 and the
  // main layout stays.
  if (app.call_room != 0 && app.call_view_open &&
      (app.call_view_full || (app.call_chat_shown && width - SIDE_BAR_RIGHT < CALL_CHAT_MIN_MAIN_WIDTH)))
    return MainScreen::call_window;
  return MainScreen::main_layout;
}

bool is_direct_conversation(const StateModel& model, std::int64_t current_space) {
  const ModelSpace* space = model.space(current_space);
  // An id the model does not know, such as 0 on the friends home, gives null and counts as no
  // conversation.
  return space && space->is_conversation();
}

bool member_column_shown(bool member_list_shown, bool call_view_open, std::int64_t current_space,
                         bool direct_conversation, float width) {
  return member_list_shown && !call_view_open && current_space != 0 && !direct_conversation &&
         width > MEMBER_COLUMN_MIN_WINDOW;
}

MainLayoutMetrics main_layout_metrics(float W, float H, bool in_call, bool call_view_open, bool member_column) {
  MainLayoutMetrics m;
  m.rail = {0, 0, RAIL_WIDTH, H};
  m.side_bar_column = {RAIL_WIDTH, 0, SIDE_BAR_RIGHT, H};
  m.header_line = {RAIL_WIDTH, HEADER_BOTTOM - 1, W, HEADER_BOTTOM};
  m.side_bar_edge_line = {SIDE_BAR_RIGHT - 1, 0, SIDE_BAR_RIGHT, H};
  m.search_button = {244, 13, 278, 47};
  m.header_action_button = {280, 13, 314, 47};
  m.server_header = {84, 9, 240, 51};
  // The call strip and its separator take the bottom of the side bar in a call.
  const float reserved = in_call ? 146 : 74;
  m.side_bar_content = {86, 72, 316, H - 5 - reserved};
  if (in_call) {
    const float y0 = H - 138;
    // With the call view open there is no share button at 240, so the strip grows to 275, just
    // short of hang-up at 279.
    m.call_strip = LayoutRect{86, y0, call_view_open ? 275.0f : 238.0f, y0 + 58};
    if (!call_view_open) m.call_share_button = LayoutRect{240, y0 + 12, 274, y0 + 46};
    m.call_hang_up_button = LayoutRect{279, y0 + 12, 313, y0 + 46};
    m.user_panel_line = LayoutRect{90, H - 74, 312, H - 73};
  }
  const float panel_y = H - 68;
  m.user_panel = {86, panel_y, 208, panel_y + 58};
  m.mic_button = {214, panel_y + 14, 245, panel_y + 46};
  m.sound_button = {247, panel_y + 14, 278, panel_y + 46};
  m.settings_button = {280, panel_y + 14, 311, panel_y + 46};
  const float right = member_column ? W - MEMBER_COLUMN_WIDTH : W;
  m.main_area = {SIDE_BAR_RIGHT, 0, right, H};
  if (member_column) {
    m.member_column = LayoutRect{W - MEMBER_COLUMN_WIDTH, HEADER_BOTTOM, W, H};
    m.member_content = LayoutRect{W - MEMBER_COLUMN_WIDTH + 10, HEADER_BOTTOM + 7, W - 10, H - 5};
  }
  return m;
}

std::string call_latency_text(std::int64_t last_pong_ms) {
  // A negative value reads 0 and 12000 reads 9999.
  const std::int64_t shown = std::clamp<std::int64_t>(last_pong_ms, 0, LATENCY_SHOWN_MAX_MS);
  return "В звонке  ·  " + std::to_string(shown) + " мс";
}

StatusLine user_status_line(bool online, const nlohmann::json& settings) {
  if (!online) return {"Нет связи", COLOR_RED};
  switch (json_i64(settings, "availability")) {
    case 1:
      return {"Отошёл", COLOR_AWAY};
    case 2:
      return {"Не беспокоить", COLOR_RED};
    case 3:
      return {"Невидимый", COLOR_INACTIVE};
    default:
      return {"В сети", TEXT_MUTED};
  }
}

std::string side_bar_title(const StateModel& model, std::int64_t current_space, bool direct_conversation) {
  if (current_space == 0 || direct_conversation) return "Сообщения";
  const ModelSpace* space = model.space(current_space);
  // A space missing from the model gives an empty title.
  return space ? space->name : std::string();
}

bool welcome_card_shown(const StateModel& model) { return model.spaces().empty(); }

bool notice_visible(const std::optional<Notice>& notice, Instant now) {
  if (!notice) return false;
  // The cast drops fractions: after 4.9 seconds the count is 4 and the notice stays, at 5.0 it
  // goes.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - notice->at);
  return elapsed.count() < 5;
}

float transfer_progress(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  // More bytes done than announced, say 150 of 100, still reads 1.
  return std::min(1.0f, static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
}
