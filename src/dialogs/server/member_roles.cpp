/*
 * Draws the dialogs about one member's roles, timeout and rights, and the row of role chips that
 * two of them share. Roles are read from the app state on each draw, and a click here sends a
 * request without touching them, so chips and ticks change only once that state does. The term
 * picked for a new role is kept between draws as "seconds" in the dialog data.
 */
#include "dialogs/server/member_roles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"

#include "admin/effective_rights.h"
#include "admin/roles.h"
#include "base/json_access.h"
#include "dialogs/server/role_editor.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float CHIP_ROUNDING = 8;
constexpr ImVec2 CHIP_PADDING{8, 4};
constexpr float CHIP_TEXT_SIZE = 13;
constexpr float CHIP_GAP = 6;
constexpr float CHIP_TINT = 0.18f;
constexpr float HINT_SIZE = 14;

std::string member_name(const AppState& app, std::int64_t user) {
  return json_text(space_profile(app, user, app.current_space), "name");
}

// Selectable labels in a row that wraps at the content width; true when the
// one at `index` was clicked.
template <typename Labels, typename Selected>
std::optional<std::size_t> wrapping_choices(const Labels& labels, Selected selected) {
  std::optional<std::size_t> clicked;
  // The right edge is fixed before the first item, since the cursor moves with each one.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const char* text = labels[i].label;
    const ImVec2 size = ImGui::CalcTextSize(text);
    const float item = size.x + ImGui::GetStyle().FramePadding.x * 2;
    if (i > 0) {
      ImGui::SameLine();
      // SameLine first moves the cursor to where the item would start, and NewLine takes it back
      // if the item does not fit. With the edge at 400, an item 60 wide starting at 350 would end
      // at 410 and wraps. The first item skips the test, so even an overlong one stays on the
      // first line.
      if (ImGui::GetCursorScreenPos().x + item > right) ImGui::NewLine();
    }
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(text, selected(labels[i]), 0, ImVec2(item, 0))) clicked = i;
    ImGui::PopID();
  }
  return clicked;
}
}  // namespace

ImU32 role_chip_fill(ImU32 palette_color) {
  // Scales one channel in place and rounds it: 200 becomes 36 and 255 becomes 46. Alpha is scaled
  // as well, so the fill of an opaque colour is mostly transparent and the background shows
  // through behind the full-strength text.
  auto scaled = [](ImU32 c, int shift) {
    const float v = static_cast<float>((c >> shift) & 0xFF) * CHIP_TINT;
    return static_cast<ImU32>(std::clamp(std::lround(v), 0L, 255L)) << shift;
  };
  return scaled(palette_color, IM_COL32_R_SHIFT) | scaled(palette_color, IM_COL32_G_SHIFT) |
         scaled(palette_color, IM_COL32_B_SHIFT) | scaled(palette_color, IM_COL32_A_SHIFT);
}

void draw_role_chip_row(AppState& app, std::int64_t user, bool keep_row) {
  const nlohmann::json roles = member_roles(app, user);
  if (roles.empty()) {
    // The place of one row of chips, so that giving the first role (or taking
    // the last) does not move what is below under the pointer.
    if (keep_row)
      ImGui::Dummy(ImVec2(0, measure_text(FontFamily::bold, CHIP_TEXT_SIZE, "Й").y + CHIP_PADDING.y * 2));
    return;
  }
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  bool first = true;
  for (const nlohmann::json& role : roles) {
    const std::string name = json_text(role, "name");
    const ImVec2 text = measure_text(FontFamily::bold, CHIP_TEXT_SIZE, name);
    const ImVec2 size(text.x + CHIP_PADDING.x * 2, text.y + CHIP_PADDING.y * 2);
    // Wraps in the same way as wrapping_choices, with the padded chip as the item's width.
    if (!first) {
      ImGui::SameLine(0, CHIP_GAP);
      if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    first = false;
    // Taken after the possible line break, so the chip is painted exactly where the Dummy reserves
    // its room.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    const ImU32 colour = member_color(json_i64(role, "color"));
    draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), role_chip_fill(colour), CHIP_ROUNDING);
    draw_text(draw, FontFamily::bold, CHIP_TEXT_SIZE, ImVec2(at.x + CHIP_PADDING.x, at.y + CHIP_PADDING.y), colour,
              name);
  }
}

void draw_assign_dialog(AppState& app, const ManagementFrame& frame) {
  const std::int64_t member = frame.dialog.id;
  label(bold_text_owned(member_name(app, member), 17, TEXT_BRIGHT));
  // Keeps the height of a row even without roles, because the controls that give and take roles
  // are further down in this dialog.
  draw_role_chip_row(app, member, true);
  if (themed_button("Проверить доступ к каналам", theme_surface_color(), frame.dialog.width))
    send_request(app, member_action_request("effective", app.current_space, member));
  // For any other dialog kind the body ends here, with no term and no role list.
  if (app.dialog_kind != "assign") return;
  section_caption("СРОК ВЫДАЧИ НОВОЙ РОЛИ");
  // The stored term is marked in the row; a click replaces the local value, which is then written
  // back.
  std::int64_t seconds = json_i64(frame.dialog.data, "seconds");
  if (auto clicked = wrapping_choices(ROLE_DURATIONS, [&](const DurationChoice& c) { return c.seconds == seconds; }))
    seconds = ROLE_DURATIONS[*clicked].seconds;
  // Written on every pass, not only after a click, and before the role list is drawn, so the list
  // finds the current term in the dialog data.
  if (app.dialog_data.is_object()) app.dialog_data["seconds"] = seconds;
  draw_role_list(app, frame, member);
}

void draw_role_pick_dialog(AppState& app, const ManagementFrame& frame) {
  label(
      sized_text("Выберите группы по интересам. От роли могут зависеть доступные каналы. Открытые роли не меняют "
                 "ранг модерации.",
                 HINT_SIZE, TEXT_MUTED));
  // Fetched once for all rows; each open role is then looked up in it by id to set its tick.
  const nlohmann::json mine = member_roles(app, app.own_uid);
  for (const nlohmann::json& role : frame.roles) {
    if (!role_is_open(role)) continue;
    const std::int64_t role_id = json_i64(role, "id");
    bool ticked = false;
    for (const nlohmann::json& held : mine) ticked = ticked || json_i64(held, "id") == role_id;
    ImGui::PushID(static_cast<int>(role_id));
    // Checkbox flips `ticked` on a click, so the comparison detects a change. The request gets the
    // opposite of the new state: false when the box was just ticked, true when it was cleared.
    const bool was = ticked;
    const std::string name = json_text(role, "name");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The box follows the server state: a toggle only asks for the change.
    if (ImGui::Checkbox("##pick", &ticked) && ticked != was)
      send_request(app, role_pick_request(app.current_space, role_id, !ticked));
    // The checkbox has no visible label of its own; the name is painted beside it in bold and in
    // the role's colour. It is centred on the box: a box of 24 and a text of 16 shift it down by
    // 4.
    const float box = ImGui::GetFrameHeight();
    const ImVec2 text = measure_text(FontFamily::bold, 15, name);
    draw_text(ImGui::GetWindowDrawList(), FontFamily::bold, 15,
              ImVec2(at.x + box + ImGui::GetStyle().ItemInnerSpacing.x, at.y + (box - text.y) / 2),
              member_color(json_i64(role, "color")), name);
    ImGui::PopID();
  }
  if (themed_button("Готово", theme_accent_strong_color(), frame.dialog.width)) close_dialog(app);
}

void draw_timeout_dialog(AppState& app, const ManagementFrame& frame) {
  label(sized_text("Участник сможет читать сообщения, но временно не сможет говорить, писать или ставить реакции.",
                   HINT_SIZE, TEXT_MUTED));
  for (const DurationChoice& length : TIMEOUT_LENGTHS)
    if (themed_button(length.label, theme_surface_color(), frame.dialog.width)) {
      send_and_close_dialog(app, timeout_request(app.current_space, frame.dialog.id, length.seconds));
      // The dialog is closed by now, so the remaining lengths are not drawn and only one timeout
      // can go out per pass.
      return;
    }
}

void draw_effective_dialog(AppState& app, const ManagementFrame& frame) {
  const std::int64_t member = frame.dialog.id;
  label(bold_text_owned(member_name(app, member), 16, TEXT_BRIGHT));
  // Nothing in this dialog gives or takes a role, so a member without roles needs no reserved row.
  draw_role_chip_row(app, member);
  label(
      sized_text("Права с учётом всех ролей, правил каналов и тайм-аута. Получение слова на сцене проверяется "
                 "отдельно.",
                 13, TEXT_MUTED));
  const nlohmann::json& list = json_at(frame.dialog.data, "list");
  // Without a list the dialog shows just the name, the chips and the note.
  if (!list.is_array()) return;
  for (const nlohmann::json& entry : list) {
    const std::int64_t room_id = json_i64(entry, "id");
    const nlohmann::json& room = find_by_id(app.server_state, "rooms", room_id);
    // The voice flag picks the sign in the title and is passed on to both the status text and the
    // list of rights.
    const bool voice = json_as_i64(json_at(room, "voice")) == 1;
    const Permissions rights = static_cast<Permissions>(json_i64(entry, "perms"));
    const std::string title = std::string(voice ? "◉" : "#") + " " + json_text(room, "name") + "   ·   " +
                              std::string(effective_room_status(rights, voice));
    // The sections share the label "##room", so the room's id is what tells them apart for ImGui.
    ImGui::PushID(static_cast<int>(room_id));
    if (collapsible_section("##room", title)) {
      // Rights that are not held are listed too, with a minus and in the muted colour, so the
      // reader sees what is missing.
      for (const EffectiveRight& right : effective_room_rights(rights, voice))
        label(sized_text(std::string(right.held ? "+" : "−") + "  " + right.label, 13,
                         right.held ? COLOR_GREEN : TEXT_MUTED));
    }
    ImGui::PopID();
  }
}
