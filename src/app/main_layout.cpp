// The main window: the screen choice, then the main layout's fixed regions in
// drawing order (rail, side bar header, side bar, call strip, user panel, main
// area, member column) and the friends home.
#include "app/main_layout.h"

#include <string>

#include "state/permissions.h"
#include "state/actions.h"
#include "app/main_layout_metrics.h"
#include "app/main_layout_regions.h"
#include "call/call_actions.h"
#include "ui/layout_widgets.h"
#include "state/controls.h"
#include "app/sign_in.h"
#include "audio/voice_engine.h"
#include "state/dialog_state.h"
#include "imgui.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/test_events.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float SKY_ASPECT = 1.778f;
constexpr float WELCOME_CARD_HEIGHT = 198;
constexpr std::size_t WELCOME_NAME_CHARS = 18;

// The window's place, size and draw list for one frame. Regions are laid out from the window's
// corner while the draw list wants screen positions, and `at` converts: with the origin at (100,
// 50), at(10, 20) gives (110, 70).
struct Frame {
  ImVec2 origin;
  float W = 0, H = 0;
  ImDrawList* draw = nullptr;
  ImVec2 at(float x, float y) const { return ImVec2(origin.x + x, origin.y + y); }
  void fill(const LayoutRect& r, ImU32 color, float rounding = 0) const {
    draw->AddRectFilled(at(r.x0, r.y0), at(r.x1, r.y1), color, rounding);
  }
};

// These corners stay relative to the window, as the sensing and child helpers here are given them;
// passing them through `at` as well would add the origin twice.
ImVec2 local_min(const LayoutRect& r) { return ImVec2(r.x0, r.y0); }
ImVec2 local_max(const LayoutRect& r) { return ImVec2(r.x1, r.y1); }

// An icon button on a rectangle given relative to the window.
bool layout_icon_button(const Frame& f, const LayoutRect& r, const char* icon, const char* tooltip, ImU32 color) {
  return icon_button(ImRect(f.at(r.x0, r.y0), f.at(r.x1, r.y1)), icon, tooltip, color);
}

// [SECTION] side bar header
void draw_side_bar_header(AppState& app, const Frame& f, const MainLayoutMetrics& m, bool direct) {
  if (layout_icon_button(f, m.search_button, "search", "Каналы и диалоги · Ctrl+K", TEXT_MUTED))
    open_dialog(app, "quick", Json::object());

  // The server header's hover fill lies behind the title.
  const bool server = app.current_space != 0 && !direct;
  RectSense header;
  if (server) {
    header = sense_rect("server-header", local_min(m.server_header), local_max(m.server_header), "Настройки сервера");
    if (header.hovered) f.fill(m.server_header, theme_color(ThemeRole::hover), 9);
  }
  const std::string title = side_bar_title(app.model, app.current_space, direct);
  // The title starts at x 94 and may be 142 wide, so it ends by 236, short of the search button at
  // 244.
  paint_elided_text(f.draw, f.origin.x + m.side_bar_title_x, f.origin.y + m.side_bar_title_y, title,
                    m.side_bar_title_max_width, 17, TEXT_BRIGHT, true);

  if (server) {
    // The one action rectangle serves both cases: a chevron with the same effect as clicking the
    // header on a server, the add-friend button on the friends home and in conversations.
    const bool chevron = layout_icon_button(f, m.header_action_button, "chevron-down", "Настройки сервера", TEXT_MUTED);
    if (header.clicked || chevron) open_space_settings(app);
  } else if (layout_icon_button(f, m.header_action_button, "user-round-plus", "Добавить друга", TEXT_MUTED)) {
    open_dialog(app, "friend", Json::object());
  }
}

// [SECTION] call strip
void draw_call_strip(AppState& app, const Frame& f, const MainLayoutMetrics& m) {
  // Must run only in a call: the strip, the hang-up button and the separator line are dereferenced
  // unchecked. main_layout_metrics sets the three together, so the caller's test of `call_strip`
  // covers them all.
  const LayoutRect& strip = *m.call_strip;
  const bool view_open = app.call_view_open;
  const RectSense sense = sense_rect("call-strip", local_min(strip), local_max(strip),
                                     view_open ? "Свернуть звонок" : "Вернуться в звонок");
  if (sense.hovered) f.fill(strip, theme_color(ThemeRole::hover), 10);
  paint_icon(f.draw, f.origin.x + 102, f.origin.y + strip.y0 + 29, "signal", 19, COLOR_GREEN);
  // Text starts at 120, so a limit of x1 - 124 ends it 4 points before the strip's edge: 151 wide
  // with the call view open (x1 = 275), 114 with it closed (x1 = 238).
  paint_elided_text(f.draw, f.origin.x + 120, f.origin.y + strip.y0 + 19, call_title_for_room(app), strip.x1 - 124, 14,
                    TEXT_BRIGHT, true);
  // The huge limit means the latency text is never shortened in practice; its number has at most
  // four digits.
  paint_elided_text(f.draw, f.origin.x + 120, f.origin.y + strip.y0 + 39, call_latency_text(app.last_pong_ms), 1e6f,
                    11.5f, COLOR_GREEN, false);
  if (sense.clicked) {
    if (view_open) app.controls.call->leave_call_view(app);
    else app.controls.call->open_call_view(app);
  }
  // Absent while the call view is open, when the strip is widened over the button's place.
  if (m.call_share_button) {
    const bool sharing = app.screen_capture != nullptr;
    if (layout_icon_button(f, *m.call_share_button, sharing ? "monitor-cog" : "screen-share", "Демонстрация экрана",
                           sharing ? COLOR_GREEN : TEXT_MUTED))
      open_share_dialog(app);
  }
  if (layout_icon_button(f, *m.call_hang_up_button, "phone-off", "Отключиться", COLOR_RED)) {
    // Room 0 stands for no call in the voice state sent here. The rectangles in `m` were computed
    // before the click, so the separator below can still be drawn in this frame.
    reset_call_state(app);
    send_voice_state(app, 0);
  }
  f.fill(*m.user_panel_line, theme_color(ThemeRole::separator));
}

// [SECTION] user panel
void draw_user_panel(AppState& app, const Frame& f, const MainLayoutMetrics& m) {
  const LayoutRect& panel = m.user_panel;
  // The look may be null, for instance before the model knows the user; the name is then drawn
  // empty.
  const ModelLook* own = app.model.look(app.own_uid, app.current_space);
  const RectSense sense =
      sense_rect("user-panel", local_min(panel), local_max(panel), "Профиль · правая кнопка для смены статуса");
  if (sense.hovered) f.fill(panel, theme_color(ThemeRole::hover), 10);
  draw_own_avatar(app, f.at(108, panel.y0 + 30), 34);
  paint_elided_text(f.draw, f.origin.x + 134, f.origin.y + panel.y0 + 21, own ? own->name : std::string(), 72, 14, TEXT_BRIGHT,
                    true);
  const StatusLine status = user_status_line(app.is_online, app.settings);
  paint_elided_text(f.draw, f.origin.x + 134, f.origin.y + panel.y0 + 40, status.text, 73, 11.5f, status.color, false);
  // A primary click wins if both buttons are reported in one frame, so one frame opens at most one
  // of the two from here.
  if (sense.clicked) open_person_card(app, app.own_uid);
  else if (sense.secondary_clicked) open_dialog(app, "availability", Json::object());

  bool toggled = false;
  // Deafened counts as a silent microphone for the icon, but a click flips only `muted`. With
  // deafened set and muted clear, the icon is already "mic-off" and stays so after the click.
  const bool mic_off = app.muted || app.deafened;
  if (layout_icon_button(f, m.mic_button, mic_off ? "mic-off" : "mic", "Микрофон · Ctrl+Shift+M",
                         mic_off ? COLOR_RED : TEXT_NORMAL)) {
    // Outside a call the flag may be flipped freely. In a call the speak permission is needed in
    // both directions, and without it the flag stays put and a notice explains why.
    if (app.call_room == 0 || has_room_permission(app, app.call_room, PERM_SPEAK)) {
      app.muted = !app.muted;
      toggled = true;
    } else {
      set_notice(app, MIC_RESTRICTED_TEXT);
    }
  }
  if (layout_icon_button(f, m.sound_button, app.deafened ? "headphone-off" : "headphones", "Звук · Ctrl+Shift+D",
                         app.deafened ? COLOR_RED : TEXT_NORMAL)) {
    // The lookup may find nothing, and then nothing blocks the switch; only a room marked
    // `server_deaf` during a call refuses it, whichever way the user is switching.
    const ModelRoom* room = app.model.room(app.call_room);
    if (app.call_room != 0 && room && room->server_deaf) {
      set_notice(app, "Звук отключён модератором");
    } else {
      app.deafened = !app.deafened;
      toggled = true;
    }
  }
  // Both buttons share this step, so the engine gets the final pair of flags once. The voice state
  // goes out only in a call; outside one the flags just wait in the record.
  if (toggled) {
    apply_voice_settings(app.voice_engine, app.settings, app.muted, app.deafened);
    if (app.call_room != 0) send_voice_state(app, app.call_room);
  }
  if (layout_icon_button(f, m.settings_button, "settings", "Настройки", TEXT_NORMAL))
    open_dialog(app, "settings", Json::object());
}

// [SECTION] friends home
void draw_welcome_card(AppState& app, float width) {
  // The corner is read before Dummy moves the layout cursor. Painting through the draw list
  // reserves no space, so without the Dummy the friends content would start on top of the card.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max = min + ImVec2(width, WELCOME_CARD_HEIGHT);
  ImGui::Dummy(ImVec2(width, WELCOME_CARD_HEIGHT));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (const Texture* sky = app.textures.find("sky"))
    paint_texture_cover(draw, sky->imgui_id(), SKY_ASPECT, ImRect(min, max), 16);
  // Painted after the picture and before the text, since a draw list stacks in call order. If the
  // "sky" texture is not found, the shade alone forms the card.
  draw->AddRectFilled(min, max, WELCOME_CARD_SHADE, 16);

  const ModelLook* own = app.model.look(app.own_uid, 0);
  const std::string greeting =
      "Привет, " + ellipsize(own ? std::string_view(own->name) : std::string_view(), WELCOME_NAME_CHARS) + "!";
  const ImVec2 greeting_size = measure_text(FontFamily::bold, 27, greeting);
  // The 44 is the line's vertical centre, not its top: a text 30 high starts 29 below the card's
  // edge and ends at 59. The hint below is centred on 84 in the same way.
  draw_text(draw, FontFamily::bold, 27, ImVec2(min.x + 26, min.y + 44 - greeting_size.y / 2), TEXT_BRIGHT, greeting);
  const char* hint = "Создайте сервер или войдите по приглашению.";
  const ImVec2 hint_size = measure_text(FontFamily::regular, 15, hint);
  draw_text(draw, FontFamily::regular, 15, ImVec2(min.x + 26, min.y + 84 - hint_size.y / 2), TEXT_BRIGHT, hint);

  {
    // The braces end the button area's lifetime before the space under the card is added.
    ChildUi button_area(ImRect(ImVec2(min.x + 25, min.y + 123), ImVec2(min.x + 225, min.y + 169)));
    if (themed_button("Добавить сервер", theme_accent_strong_color(), 180)) open_dialog(app, "new", Json::object());
  }
  add_space(16);
}

void draw_friends_home(AppState& app, const Frame& f) {
  paint_icon(f.draw, f.origin.x + 356, f.origin.y + 30, "users", 21, TEXT_MUTED);
  const ImVec2 title = measure_text(FontFamily::bold, 18, "Друзья");
  draw_text(f.draw, FontFamily::bold, 18, f.at(378, 30 - title.y / 2), TEXT_BRIGHT, "Друзья");

  const float R = f.W;
  {
    // Anchored to the right edge, so the button follows a resize: in a window 1380 wide its area
    // spans x 1194 to 1360.
    ChildUi button_area(ImRect(f.at(R - 186, 11), f.at(R - 20, 53)));
    if (themed_button("Добавить друга", theme_accent_strong_color(), 166)) open_dialog(app, "friend", Json::object());
  }

  // Equals the width of the child opened below: W - 26 - 352 = W - 378, or 1002 in a window 1380
  // wide. Change the two together.
  const float content_width = f.W - 378;
  if (begin_child_on_rect("friends-home", ImVec2(352, 84), ImVec2(f.W - 26, f.H - 8), false)) {
    if (welcome_card_shown(app.model)) draw_welcome_card(app, content_width);
    draw_friends_content(app, content_width);
  }
  // Runs whether or not the child was open for drawing, because ImGui wants an EndChild for every
  // BeginChild. The other children in the main layout follow the same rule.
  ImGui::EndChild();
}

// [SECTION] main area
void draw_main_area(AppState& app, const Frame& f, const MainLayoutMetrics& m, bool direct) {
  const LayoutRect& area = m.main_area;
  note_test_state("call-view", app.call_room != 0 && app.call_view_open ? "open" : "closed");
  if (app.call_room != 0 && app.call_view_open) {
    // Reaches to the window's right edge instead of the area's: the member column is not shown
    // while the call view is open, so nothing else claims that strip.
    draw_call_window(app, f.at(SIDE_BAR_RIGHT, 0), f.at(f.W, f.H));
    return;
  }
  if (app.current_space == 0) {
    draw_friends_home(app, f);
    return;
  }
  if (m.member_column) {
    f.fill(*m.member_column, theme_color(ThemeRole::panel));
    // `member_content` is set together with `member_column` in the metrics, so the one test above
    // covers both.
    if (begin_child_on_rect("member-column", local_min(*m.member_content), local_max(*m.member_content), true))
      draw_member_column(app);
    ImGui::EndChild();
  }
  if (app.current_room != 0) {
    if (begin_child_on_rect("room-view", local_min(area), local_max(area), false)) draw_open_room(app, direct);
    ImGui::EndChild();
    return;
  }
  const char* empty = "Нет доступных текстовых каналов";
  const ImVec2 size = measure_text(FontFamily::bold, 16, empty);
  // Centred across the main area but down the whole window. At 1380 wide with the member column,
  // the area runs from 326 to 1150 and the text centres on x 738.
  draw_text(f.draw, FontFamily::bold, 16, f.at((area.x0 + area.x1) / 2 - size.x / 2, f.H / 2 - size.y / 2), TEXT_MUTED,
            empty);
}

// Only the toolkit's spinner, centred in the window: no text.
void draw_waiting_spinner(const Frame& f) {
  ImGui::SetCursorPos(ImVec2(f.W / 2 - SPINNER_SIZE / 2, f.H / 2 - SPINNER_SIZE / 2));
  add_spinner();
}

// Settles the conversation flag and all rectangles once, then draws the regions from them. A click
// handled midway can change the record, but regions drawn later keep this frame's geometry and the
// new arrangement shows in the next frame.
void draw_main_layout(AppState& app, const Frame& f) {
  const bool direct = is_direct_conversation(app.model, app.current_space);
  const bool members = member_column_shown(app.member_list_shown, app.call_view_open, app.current_space, direct, f.W);
  const bool in_call = app.call_room != 0;
  const MainLayoutMetrics m = main_layout_metrics(f.W, f.H, in_call, app.call_view_open, members);

  // Backgrounds go first, because whatever is added to the same draw list later covers them.
  f.fill(m.rail, theme_color(ThemeRole::background));
  f.fill(m.side_bar_column, theme_color(ThemeRole::panel));

  if (begin_child_on_rect("space-rail", local_min(m.rail), local_max(m.rail), true)) draw_rail_content(app, direct);
  ImGui::EndChild();

  draw_side_bar_header(app, f, m, direct);
  f.fill(m.header_line, theme_color(ThemeRole::separator));
  f.fill(m.side_bar_edge_line, theme_color(ThemeRole::separator));

  // Each space keeps its own scroll position.
  ImGui::PushID(static_cast<int>(app.current_space ^ (app.current_space >> 32)));
  if (begin_child_on_rect("side-bar", local_min(m.side_bar_content), local_max(m.side_bar_content), true))
    draw_side_bar_content(app, direct);
  ImGui::EndChild();
  ImGui::PopID();

  if (m.call_strip) draw_call_strip(app, f, m);
  draw_user_panel(app, f, m);
  draw_main_area(app, f, m, direct);
}
}  // namespace

// Position, size and draw list come from ImGui's current window, so this has to be called between
// that window's Begin and End. One screen is chosen per frame, reported to the test log and drawn.
void draw_main_window(AppState& app) {
  Frame f;
  f.origin = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  f.W = size.x;
  f.H = size.y;
  f.draw = ImGui::GetWindowDrawList();
  const MainScreen screen = choose_main_screen(app, f.W);
  note_test_state("screen", main_screen_name(screen));
  switch (screen) {
    case MainScreen::sign_in:
      draw_sign_in(app);
      return;
    case MainScreen::waiting:
      draw_waiting_spinner(f);
      return;
    case MainScreen::call_window:
      // The same call view as in the main area, but from the left edge, so neither rail nor side
      // bar is drawn.
      draw_call_window(app, f.at(0, 0), f.at(f.W, f.H));
      return;
    case MainScreen::main_layout:
      draw_main_layout(app, f);
      return;
  }
}

void clear_upload_picks(std::vector<PickedFile>& uploads) { uploads.clear(); }
