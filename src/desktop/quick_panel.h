// The quick-access panel over a running game (Ctrl+Shift+Y): the space and
// text room of the main window, the voice room with its buttons and who
// speaks, the open room's last messages and a field that shares the
// composer's draft of the room. It is a view over the application state and
// runs inside the main window's frame, in a window of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "ui/extra_window.h"

inline constexpr const char* QUICK_PANEL_TITLE = "Kestrune · Быстрый доступ";
inline constexpr float QUICK_PANEL_WIDTH = 424.0f, QUICK_PANEL_HEIGHT = 548.0f;
inline constexpr float QUICK_PANEL_MIN_WIDTH = 386.0f, QUICK_PANEL_MIN_HEIGHT = 368.0f;
// The panel repaints at least this often while open.
inline constexpr double QUICK_PANEL_REPAINT_SECONDS = 0.1;

// A message's text in the panel: "[Спойлер]" for anything with a spoiler,
// else the body (the file name when the body is empty) cut to 350 characters.
std::string quick_panel_message_text(const nlohmann::json& message);
// The text-room chooser: the text rooms of `space` as (id, name) in server
// order, and the closed chooser's label: "# " and the open room's name when
// it is one of them, else "Выберите канал" (during a call the main window may
// show the voice room's own chat, which is not a text room).
struct QuickPanelRooms {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  std::string shown;
};
QuickPanelRooms quick_panel_text_rooms(const StateModel& model, std::int64_t space, std::int64_t current_room);
// Whether the open room takes messages from the panel.
bool quick_panel_can_send(const AppState& app);
// Queues the room's draft as "send" and empties it once queued; a blank
// draft stays. Returns whether a request was queued.
bool send_quick_panel_draft(AppState& app);

void quick_panel_content(AppState& app, ExtraWindowFrame& frame);
void draw_quick_panel(AppState& app, ExtraWindowFrame& frame);
