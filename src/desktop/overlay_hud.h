// The in-game card shown during a voice call: the room, the ping, the own
// microphone and sound, and the people in the room with whoever speaks lit.
// The frame update builds an immutable snapshot every frame; the card's own
// window repaints from it every 66 ms and reads only the speaking state live.
// The overlay settings page paints the same card as its preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"
#include "imgui.h"
#include "state/app_state.h"
#include "ui/extra_window.h"

struct HudRow {
  std::string name;
  std::int64_t uid = 0;
  ImU32 colour = 0;
  bool muted = false;
  bool sharing = false;
  bool speaking = false;
};

struct HudModel {
  std::string title;
  std::vector<HudRow> rows;
  SharedVoiceEngine engine;
  std::int64_t ping_ms = 0;
  std::uint64_t hidden = 0;
  std::int64_t own_uid = 0;
  float scale = 1.0f;
  bool own_mic_off = false;
  bool own_deafened = false;
  bool own_sharing = false;
  std::uint8_t background_alpha = 219;
};

// The card's title of the window system.
inline constexpr const char* HUD_WINDOW_TITLE = "Kestrune · В игре";
// The card repaints this often with the last snapshot.
inline constexpr double HUD_REPAINT_SECONDS = 0.066;

// The snapshot of the call; `preview` (the settings page) falls back to three
// sample people under "Лаунж" when nobody is in the call.
HudModel build_hud_rows(const AppState& app, bool preview);
// The card's size in points.
ImVec2 hud_card_size(const HudModel& model);
// The card's top-left corner in points: the chosen monitor's work area (or
// the primary screen without its lowest 40 points) and the chosen corner, 16
// points in from its edges.
ImVec2 hud_placement(const std::vector<MonitorRect>& monitors, const nlohmann::json& settings, float pixels_per_point,
                     float width, float height, float screen_width, float screen_height);
// Paints the card with its top-left corner at (x0, y0); takes no layout space.
void draw_hud_voice_card(const HudModel& model, ImDrawList* draw_list, float x0, float y0);
// The card window's frame: a bare panel over the whole window holding the card.
void run_hud_viewport_frame(const HudModel& model, ExtraWindowFrame& frame);
