/*
 * Turns the call's state into a small card in two stages. build_hud_rows copies names, flags and
 * settings from AppState into a HudModel, then orders and trims the rows; hud_card_size and
 * draw_hud_voice_card work from that model, so the card can be painted without AppState. The model
 * also shares the voice engine, through which drawing picks up speech that began after the
 * snapshot. Sizing and drawing rely on the same row and header heights, so a change to one must be
 * carried into the other.
 */
#include "desktop/overlay_hud.h"

#include <algorithm>

#include "base/json_access.h"
#include "base/utf8.h"
#include "state/actions.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// [card geometry, in points before scaling]
constexpr float CARD_WIDTH = 246.0f;
constexpr float CARD_HEADER = 51.0f;
constexpr float ROW_PITCH = 32.0f;
constexpr float FOOTER = 20.0f;
constexpr float CARD_ROUNDING = 14.0f;
// The own microphone counts as speaking above this share of the meter.
constexpr float OWN_SPEAKING_LEVEL = 0.025f;
// The primary screen's lowest strip is left to the task bar.
constexpr float TASK_BAR_POINTS = 40.0f;
constexpr float EDGE_GAP = 16.0f;
// Shortened names: the first 15 characters and "…" (16 in all); titles 11 and "…".
constexpr std::size_t NAME_CHARS = 15;
constexpr std::size_t TITLE_CHARS = 11;

// The level is divided by 1000 before the comparison: 25 gives 0.025 and does not count, 26 does.
// Without an engine the answer is false.
bool own_speaking(const VoiceEngine* engine) {
  return engine &&
         static_cast<float>(engine->output_level.load(std::memory_order_relaxed)) / 1000.0f > OWN_SPEAKING_LEVEL;
}

bool speaking_now(const HudModel& m, const HudRow& row) {
  if (!m.engine) return false;
  if (row.uid == m.own_uid) return own_speaking(m.engine.get());
  return is_speaking(*m.engine, row.uid);
}

void text_left(ImDrawList* dl, FontFamily family, float size, float x, float cy, ImU32 colour, std::string_view text) {
  const ImVec2 s = measure_text(family, size, text);
  draw_text(dl, family, size, ImVec2(x, cy - s.y * 0.5f), colour, text);
}
}  // namespace

HudModel build_hud_rows(const AppState& app, bool preview) {
  HudModel m;
  const nlohmann::json& settings = app.settings;
  const bool talk_only = json_bool_or(settings, "hud_talk", false);
  const auto limit = static_cast<std::size_t>(json_i64_clamped(settings, "hud_rows", 6, 1, 12));
  m.engine = app.voice_engine;
  m.own_uid = app.own_uid;
  if (app.call_room != 0) {
    const ModelRoom* room = app.model.room(app.call_room);
    const std::int64_t space = room ? room->space : 0;
    for (std::size_t at : app.model.occupants_of(app.call_room)) {
      const ModelPresence& entry = app.model.presence()[at];
      HudRow row;
      row.uid = entry.id;
      // The own row takes its flags from the application rather than the presence entry, and it
      // skips the talk_only test below, so it stays on the card while silent.
      if (row.uid == app.own_uid) {
        row.muted = app.muted || app.deafened;
        row.speaking = own_speaking(app.voice_engine.get());
      } else {
        row.muted = entry.mute || entry.deaf;
        row.speaking = app.voice_engine && is_speaking(*app.voice_engine, row.uid);
        // People dropped here are not counted in `hidden`, which covers only rows cut by the
        // limit.
        if (!row.speaking && talk_only) continue;
      }
      const ModelLook* look = app.model.look(row.uid, space);
      row.name = ellipsize(look ? std::string_view(look->name) : std::string_view(), NAME_CHARS);
      // The mask keeps the colour index in 0..7 whatever number is stored: 9 gives 1.
      row.colour = MEMBER_COLORS[(look ? look->color : 0) & 7];
      row.sharing = entry.share;
      m.rows.push_back(std::move(row));
    }
    m.title = ellipsize(room ? std::string_view(room->name) : std::string_view(), TITLE_CHARS);
  }
  if (m.rows.empty() && preview) {
    // The samples use negative ids. Outside a call own_uid becomes -10, so the sort below puts
    // "Вы" first, then -12 and -11: "Макс" before "Лера".
    m.rows = {HudRow{"Вы", -10, MEMBER_COLORS[0], false, false, false},
              HudRow{"Лера", -11, MEMBER_COLORS[1], false, true, true},
              HudRow{"Макс", -12, MEMBER_COLORS[2], true, false, false}};
    m.own_uid = app.call_room != 0 ? app.own_uid : -10;
  }
  if (app.call_room == 0) m.title = "Лаунж";

  const std::int64_t own = m.own_uid;
  std::stable_sort(m.rows.begin(), m.rows.end(), [own](const HudRow& a, const HudRow& b) {
    if ((a.uid == own) != (b.uid == own)) return a.uid == own;
    return a.uid < b.uid;
  });
  // With too many rows, speakers move to the front, then the own row; the sort is stable, so the
  // earlier order by id holds among the others. With 9 rows and a limit of 6, `hidden` becomes 3
  // and the last three go. The count must be taken before the resize.
  if (m.rows.size() > limit) {
    std::stable_sort(m.rows.begin(), m.rows.end(), [own](const HudRow& a, const HudRow& b) {
      if (a.speaking != b.speaking) return a.speaking;
      return a.uid == own && b.uid != own;
    });
    m.hidden = m.rows.size() - limit;
    m.rows.resize(limit);
  }
  m.ping_ms = std::clamp<std::int64_t>(app.last_pong_ms, 0, 9999);
  m.scale = static_cast<float>(json_i64_clamped(settings, "hud_scale", 100, 75, 150)) / 100.0f;
  m.own_mic_off = app.muted || app.deafened;
  m.own_deafened = app.deafened;
  m.own_sharing = app.screen_capture != nullptr;
  // Turns percent into a byte: the default 86 gives 86 * 255 / 100 = 219. The clamp to 20..100
  // keeps the result within 51..255.
  m.background_alpha = static_cast<std::uint8_t>(json_i64_clamped(settings, "hud_opacity", 86, 20, 100) * 255 / 100);
  return m;
}

ImVec2 hud_card_size(const HudModel& m) {
  // Three rows at scale 1 give 51 + 3 * 32 = 147 points, or 167 with the footer.
  const float h = CARD_HEADER + ROW_PITCH * static_cast<float>(m.rows.size()) + (m.hidden > 0 ? FOOTER : 0.0f);
  return {CARD_WIDTH * m.scale, h * m.scale};
}

ImVec2 hud_placement(const std::vector<MonitorRect>& monitors, const nlohmann::json& settings, float pixels_per_point,
                     float width, float height, float screen_width, float screen_height) {
  const float ppp = pixels_per_point > 0 ? pixels_per_point : 1.0f;
  float left = 0, top = 0, right = screen_width, bottom = screen_height - TASK_BAR_POINTS;
  const std::int64_t n = json_i64_or(settings, "hud_screen", 0);
  // hud_screen counts monitors from 1; zero, a negative number or one past the list keeps the
  // primary screen's bounds. Monitor rectangles are in pixels, hence the division into points.
  if (n > 0 && static_cast<std::uint64_t>(n - 1) < monitors.size()) {
    const MonitorRect& m = monitors[static_cast<std::size_t>(n - 1)];
    left = static_cast<float>(m.x) / ppp;
    top = static_cast<float>(m.y) / ppp;
    right = static_cast<float>(m.x + m.width) / ppp;
    bottom = static_cast<float>(m.y + m.height) / ppp;
  }
  const std::int64_t place = json_i64_or(settings, "hud_place", 0);
  // Bit 0 of hud_place picks the right side and bit 1 the bottom, so 3 is bottom right. On a
  // screen 1920 points wide, a 246-point card on the right starts at 1920 - 16 - 246 = 1658.
  float x = (place & 1) ? right - EDGE_GAP - width : left + EDGE_GAP;
  float y = (place & 2) ? bottom - EDGE_GAP - height : top + EDGE_GAP;
  // A card larger than the area keeps its top-left corner inside and runs over the far edge.
  return {std::max(x, left), std::max(y, top)};
}

void draw_hud_voice_card(const HudModel& m, ImDrawList* dl, float x0, float y0) {
  const float s = m.scale;
  const auto at = [&](float x, float y) { return ImVec2(x0 + x * s, y0 + y * s); };
  const ImVec2 size = hud_card_size(m);
  if (m.background_alpha > 0)
    dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + size.x, y0 + size.y),
                      (HUD_CARD_FILL & ~IM_COL32_A_MASK) | (ImU32(m.background_alpha) << IM_COL32_A_SHIFT),
                      CARD_ROUNDING);

  // Header.
  const ImVec2 h = at(0, 19);
  paint_icon(dl, at(19, 0).x, h.y, "signal", 15 * s, COLOR_GREEN);
  text_left(dl, FontFamily::bold, 13 * s, at(33, 0).x, h.y, TEXT_BRIGHT, m.title);
  text_left(dl, FontFamily::regular, 11 * s, at(139, 0).x, h.y, TEXT_MUTED, std::to_string(m.ping_ms) + " мс");
  paint_icon(dl, at(200, 0).x, h.y, m.own_mic_off ? "mic-off" : "mic", 15 * s, m.own_mic_off ? COLOR_RED : COLOR_GREEN);
  // Being deafened outranks sharing in the colour, while the choice of icon depends on sharing
  // alone.
  const ImU32 sound = m.own_deafened ? COLOR_RED : m.own_sharing ? COLOR_GREEN : TEXT_MUTED;
  paint_icon(dl, at(225, 0).x, h.y, m.own_sharing ? "screen-share" : "headphones", 15 * s, sound);
  dl->AddLine(at(12, 36), at(234, 36), HUD_SEPARATOR, 1.0f);

  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    const HudRow& row = m.rows[i];
    // Row centres lie at 55, 87, 119 and so on before scaling; a highlight reaches 15 points each
    // way, leaving 2 between neighbours.
    const float cy = at(0, 55 + ROW_PITCH * static_cast<float>(i)).y;
    // The live reading can light a row before the next snapshot, while the snapshot's own flag
    // holds until it is replaced. A muted row is never lit.
    const bool talking = !row.muted && (row.speaking || speaking_now(m, row));
    if (talking)
      dl->AddRectFilled(ImVec2(at(7, 0).x, cy - 15 * s), ImVec2(at(239, 0).x, cy + 15 * s), HUD_TALK_FILL, 8);
    const ImVec2 avatar(at(25, 0).x, cy);
    dl->AddCircleFilled(avatar, 10 * s, row.colour);
    if (talking) dl->AddCircle(avatar, 12 * s, COLOR_GREEN, 0, 1.6f * s);
    if (!row.name.empty()) {
      paint_bold_text(dl, avatar.x, cy, utf8_first_chars(row.name, 1), 12 * s, TEXT_BRIGHT);
    }
    const ImU32 name_colour = talking ? COLOR_GREEN : row.muted ? TEXT_MUTED : TEXT_BRIGHT;
    text_left(dl, talking ? FontFamily::bold : FontFamily::regular, 14 * s, at(44, 0).x, cy, name_colour, row.name);
    if (row.sharing) paint_icon(dl, at(199, 0).x, cy, "screen-share", 14 * s, COLOR_GREEN);
    if (row.muted || talking)
      paint_icon(dl, at(221, 0).x, cy, row.muted ? "mic-off" : "volume-2", 15 * s, row.muted ? COLOR_RED : COLOR_GREEN);
  }
  if (m.hidden > 0)
    text_left(dl, FontFamily::regular, 12 * s, at(16, 0).x, y0 + size.y - 14 * s, TEXT_MUTED,
              "+ ещё " + std::to_string(m.hidden));
}

void run_hud_viewport_frame(const HudModel& model, ExtraWindowFrame& frame) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("##hud", nullptr, flags)) draw_hud_voice_card(model, ImGui::GetWindowDrawList(), 0, 0);
  ImGui::End();
  ImGui::PopStyleVar(2);
  frame.repaint_after = HUD_REPAINT_SECONDS;
}
