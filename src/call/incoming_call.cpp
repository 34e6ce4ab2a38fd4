/*
 * Draws the prompt for a ringing call and turns the user's choice into a voice state. The dialog
 * function reads the caller, the call kind and the mute switch from app.dialog_data on each frame,
 * and the answer path reads the same JSON, so it has to copy what it needs before the dialog
 * closes. Declining ends the drawing at once, while both ways of answering meet in one call after
 * the last widget. The ring animation keeps no state and follows from the toolkit clock alone.
 */
#include "call/incoming_call.h"

#include <cmath>

#include "base/json_access.h"
#include "call/call_actions.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/theme_call.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/test_events.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace {
constexpr float HEADER_HEIGHT = 192;
constexpr float AVATAR_SIZE = 82;
constexpr double PULSES_PER_SECOND = 0.6;
constexpr float BUTTON_HEIGHT = 38;

// Uses floor, not truncation, so the result stays in 0..1 for negative input too: -0.25 gives
// 0.75.
double frac(double v) { return v - std::floor(v); }

// Scales all four channels, alpha included: 255 at opacity 0.43 becomes 110. Opacity must stay
// within 0..1, since a larger result would spill into the neighbouring channel's bits.
ImU32 faded(ImU32 color, float opacity) {
  auto channel = [&](int shift) {
    return static_cast<ImU32>(std::lround(static_cast<float>((color >> shift) & 0xFF) * opacity)) << shift;
  };
  return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) | channel(IM_COL32_A_SHIFT);
}
}  // namespace

// A cycle takes 1 / 0.6, about 1.67 s, and the second ring runs half a cycle apart from the first.
// At t = 1, ring 0 has p = 0.6 (radius 56.4, opacity 0.172) and ring 1 has p = 0.1 (radius 46.9,
// opacity 0.387).
RingPulse ring_pulse(double t, int ring) {
  const double p0 = frac(PULSES_PER_SECOND * t);
  const double p = ring == 0 ? p0 : frac(p0 + 0.5);
  return {static_cast<float>(45 + 19 * p), static_cast<float>(0.43 * (1 - p))};
}

const char* incoming_call_kind_text(const Json& ring) {
  return json_bool_or(ring, "video", false) ? "Приглашает в видеозвонок" : "Приглашает в голосовой звонок";
}

void answer_incoming_call(AppState& app, bool with_camera) {
  app.ringtone.reset();
  app.ringing_since.reset();
  // Space, room and the mute choice are copied here because they live in the dialog's data, which
  // close_dialog ends.
  const std::int64_t space = json_i64(app.dialog_data, "space");
  const std::int64_t room = json_i64(app.dialog_data, "room");
  // A deafened user gets no mute switch in the dialog, so being deafened counts as muted here.
  const bool muted = app.deafened || json_bool_or(app.dialog_data, "muted", false);
  close_dialog(app);
  // Without a room the answer would only leave voice.
  if (room == 0) {
    set_notice(app, "Не удалось ответить: звонок без голосового канала");
    return;
  }
  open_space(app, space);
  app.muted = muted;
  // Set before the voice state goes out; a plain answer writes 0 and so clears a camera wish left
  // from an earlier call.
  app.video_call_room = with_camera ? room : 0;
  send_voice_state(app, room);
}

void draw_incoming_call_dialog(AppState& app, const CallPainters& painters, float width) {
  note_test_state("ring", "shown " + json_text(app.dialog_data, "call"));
  const std::int64_t caller = json_i64(app.dialog_data, "user");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, HEADER_HEIGHT));
  const ImRect header(min, ImVec2(min.x + width, min.y + HEADER_HEIGHT));
  const ImVec2 c = header.GetCenter();
  // The mask keeps the colour index within 0..7.
  paint_band_gradient(draw, header, CALL_RING_BASE, member_color(shown_color(app, caller) & 7));
  const double t = ImGui::GetTime();
  for (int ring = 0; ring < 2; ++ring) {
    const RingPulse pulse = ring_pulse(t, ring);
    draw->AddCircle(ImVec2(c.x, c.y - 27), pulse.radius, faded(TEXT_BRIGHT, pulse.opacity), 48, 1.7f);
  }
  if (painters.avatar) painters.avatar(app, draw, ImVec2(c.x, c.y - 27), caller, AVATAR_SIZE, false);
  paint_bold_text(draw, c.x, c.y + 40, ellipsize(shown_name(app, caller), 22), 19, TEXT_BRIGHT);
  paint_bold_text(draw, c.x, c.y + 68, incoming_call_kind_text(app.dialog_data), 13, TEXT_NORMAL);

  add_space(6);
  if (app.deafened) label(sized_text("Звук и микрофон выключены", 14, TEXT_MUTED));
  else setting_switch_row(app.dialog_data, "muted", "Ответить с выключенным микрофоном", false);
  add_space(6);

  bool answer = false, answer_with_camera = false;
  // The 62 covers the 38 wide camera square and 24 for the two gaps: a width of 400 gives two
  // buttons of 169.
  const float button_width = (width - 62) / 2;
  if (themed_button("Отклонить", RING_DECLINE_FILL, button_width)) {
    send_decline_call(app);
    return;
  }
  ImGui::SameLine();
  if (themed_button("Ответить", RING_ANSWER_FILL, button_width)) answer = true;
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(BUTTON_HEIGHT, BUTTON_HEIGHT));
  const ImRect square(at, ImVec2(at.x + BUTTON_HEIGHT, at.y + BUTTON_HEIGHT));
  draw->AddRectFilled(square.Min, square.Max, theme_surface_color(), 10);
  if (icon_button(square, "video", "Ответить и выбрать камеру", TEXT_NORMAL)) answer_with_camera = true;
  // Runs after the last widget, because answering closes the dialog whose data the rows above
  // read.
  if (answer || answer_with_camera) answer_incoming_call(app, answer_with_camera);
}
