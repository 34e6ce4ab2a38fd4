// The numbers of the main window's arrangement, computed from the record and
// the window size without drawing: which screen shows, where each region
// sits, when the member column fits, and the small texts the fixed regions
// derive (status line, call latency). The drawing code only reads these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "imgui.h"

// A rectangle in points from the window's top-left corner.
struct LayoutRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool operator==(const LayoutRect&) const = default;
};

// Fixed column edges.
inline constexpr float RAIL_WIDTH = 76;
inline constexpr float SIDE_BAR_RIGHT = 326;
inline constexpr float HEADER_BOTTOM = 62;
inline constexpr float MEMBER_COLUMN_WIDTH = 230;
// The member column needs a window strictly wider than this.
inline constexpr float MEMBER_COLUMN_MIN_WINDOW = 1120;
// With the call's chat beside it, the call view takes the whole window when
// the main area would be narrower than this.
inline constexpr float CALL_CHAT_MIN_MAIN_WIDTH = 840;
inline constexpr int LATENCY_SHOWN_MAX_MS = 9999;

enum class MainScreen { sign_in, waiting, call_window, main_layout };

// The screen of this frame, first match wins: signed out (waiting while a
// stored session is resumed), waiting for the first "state", the call view
// over the whole window, the main layout.
MainScreen choose_main_screen(const AppState& app, float width);
// "sign-in", "waiting", "call" or "main": the screen's name in the test event log.
const char* main_screen_name(MainScreen screen);

// The current space is a conversation (its "other" is set).
bool is_direct_conversation(const StateModel& model, std::int64_t current_space);

bool member_column_shown(bool member_list_shown, bool call_view_open, std::int64_t current_space,
                         bool direct_conversation, float width);

struct MainLayoutMetrics {
  LayoutRect rail;
  LayoutRect side_bar_column;
  LayoutRect header_line;
  LayoutRect side_bar_edge_line;
  LayoutRect search_button;
  LayoutRect header_action_button;  // server settings or add friend
  LayoutRect server_header;
  LayoutRect side_bar_content;
  std::optional<LayoutRect> call_strip;
  std::optional<LayoutRect> call_share_button;  // only while the call view is closed
  std::optional<LayoutRect> call_hang_up_button;
  std::optional<LayoutRect> user_panel_line;
  LayoutRect user_panel;
  LayoutRect mic_button;
  LayoutRect sound_button;
  LayoutRect settings_button;
  LayoutRect main_area;
  std::optional<LayoutRect> member_column;
  std::optional<LayoutRect> member_content;
  float side_bar_title_x = 94;
  float side_bar_title_y = 30;
  float side_bar_title_max_width = 142;
};

// Every fixed region of the main layout for a window of width x height.
MainLayoutMetrics main_layout_metrics(float width, float height, bool in_call, bool call_view_open, bool member_column);

// "В звонке  ·  {} мс" with the latency clamped to 0..9999.
std::string call_latency_text(std::int64_t last_pong_ms);

struct StatusLine {
  const char* text;
  ImU32 color;
};
// The user panel's status: offline wins, else the "availability" setting
// (anything but 1..3 reads as online).
StatusLine user_status_line(bool online, const nlohmann::json& settings);

// "Сообщения" on the friends home and in conversations, else the space's name.
std::string side_bar_title(const StateModel& model, std::int64_t current_space, bool direct_conversation);

// The welcome card shows while the state lists no space at all.
bool welcome_card_shown(const StateModel& model);

// A notice stays while fewer than 5 whole seconds have passed.
bool notice_visible(const std::optional<Notice>& notice, Instant now);

// Done over total, at most 1; a transfer of unknown or zero size reads 0.
float transfer_progress(std::uint64_t done, std::uint64_t total);
