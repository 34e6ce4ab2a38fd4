/*
 * Draws the list of roles, the form for one role, and the rows that give or take a member's roles.
 * The list opens the form with data from new_role_data or role_edit_data; after that the form's
 * state lives in app.dialog_data, with the name in app.dialog_texts[0]. Controls write there as
 * they are used, and saving gathers everything through role_draft into one request. The user's
 * rank limits both ends: it decides which rows have a working button and how high a priority may
 * go.
 */
#include "dialogs/server/role_editor.h"

#include <string>

#include "imgui.h"
#include "imgui_internal.h"

#include "admin/roles.h"
#include "base/civil_time.h"
#include "base/json_access.h"
#include "dialogs/server/permission_editor.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float HINT_SIZE = 14;
constexpr float LIST_GAP = 10;
constexpr std::size_t ROLE_NAME_CHARS = 18;
constexpr float ROW_HEIGHT = 38;
constexpr float DOT_AREA_WIDTH = 15;
constexpr float DOT_RADIUS = 5;
constexpr float ROW_BUTTON_WIDTH = 104;
constexpr float SWATCH_WIDTH = 24;
constexpr float SWATCH_HEIGHT = 28;
constexpr float SWATCH_RADIUS = 9;
constexpr float SWATCH_RING_RADIUS = 11;
constexpr float SWATCH_RING_STROKE = 1.5f;
// The speed is in units per pixel, so a drag of 40 pixels moves the priority by 10.
constexpr float PRIORITY_DRAG_SPEED = 0.25f;
constexpr float PRIORITY_FIELD_WIDTH = 84;
constexpr ImU32 DELETE_ROLE_FILL = DANGER_BUTTON_FILL;
constexpr ImU32 OPEN_ROLE_WARNING = TEXT_WARNING;

// Searches by id. An empty list gives false, which is what the plain role list relies on when
// there is no member.
bool badge_held(const nlohmann::json& held_roles, std::int64_t role_id) {
  for (const nlohmann::json& role : held_roles)
    if (json_i64(role, "id") == role_id) return true;
  return false;
}

// One row: the colour dot, the name, the priority and member count, and the
// action button at the right.
void draw_role_row(AppState& app, const ManagementFrame& frame, const nlohmann::json& role, std::int64_t member,
                   bool held) {
  // A member id above 0 turns the row's button from opening the role's form into giving or taking
  // the role.
  const bool assign_mode = member > 0;
  const std::int64_t role_id = json_i64(role, "id");
  const bool manageable = role_manageable(role, frame.position, frame.rights);
  // Button labels repeat from row to row, so the role id keeps their ImGui IDs apart.
  ImGui::PushID(static_cast<int>(role_id));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float cy = start.y + ROW_HEIGHT / 2;
  draw->AddCircleFilled(ImVec2(start.x + DOT_AREA_WIDTH / 2, cy), DOT_RADIUS, member_color(json_i64(role, "color")));
  // The name is shortened before it is measured, because the priority and member count are placed
  // right after its measured width.
  const std::string name = ellipsize(json_str(role, "name"), ROLE_NAME_CHARS);
  const ImVec2 name_size = measure_text(FontFamily::bold, 15, name);
  const float text_x = start.x + DOT_AREA_WIDTH + 8;
  draw_text(draw, FontFamily::bold, 15, ImVec2(text_x, cy - name_size.y / 2), TEXT_BRIGHT, name);
  const std::string meta = "· " + std::to_string(json_i64(role, "priority")) + "   · " +
                           std::to_string(role_member_count(json_at(app.server_state, "badges"), role_id));
  const ImVec2 meta_size = measure_text(FontFamily::regular, 12, meta);
  draw_text(draw, FontFamily::regular, 12, ImVec2(text_x + name_size.x + 8, cy - meta_size.y / 2), TEXT_MUTED, meta);
  // The dot and the texts are painted straight into the draw list and take no layout space, so the
  // button alone moves the cursor to the next row. In a row 400 wide it starts at 296; in one
  // narrower than the button it stays at the left edge.
  ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(width - ROW_BUTTON_WIDTH, 0.0f), start.y));
  if (!manageable) ImGui::BeginDisabled();
  const bool clicked =
      themed_button(role_button_label(manageable, assign_mode, held), theme_surface_color(), ROW_BUTTON_WIDTH);
  if (!manageable) ImGui::EndDisabled();
  ImGui::PopID();
  // Leaving is possible from here on, since the ID and disabled scopes are already closed.
  if (!clicked || !manageable) return;
  if (!assign_mode) {
    open_dialog(app, "role_edit", role_edit_data(role));
    return;
  }
  // The current holding is passed along so that the same button can give a role or take it back;
  // "seconds" comes from the dialog that hosts the list.
  send_request(app, assign_request(app.current_space, member, role_id, json_i64(frame.dialog.data, "seconds"), held));
}

// Lays out the caption, the priority field and the colour swatches on one line. Current values are
// read from the frame's data, while changes go to app.dialog_data.
void draw_role_priority(AppState& app, const ManagementFrame& frame) {
  std::int64_t priority = json_i64(frame.dialog.data, "priority");
  const std::int64_t limit = role_priority_limit(frame.position);
  const float line = ImGui::GetFrameHeight();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 caption = measure_text(FontFamily::regular, 14, "Приоритет");
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 14,
            ImVec2(start.x, start.y + (SWATCH_HEIGHT - caption.y) / 2), TEXT_MUTED, "Приоритет");
  ImGui::Dummy(ImVec2(caption.x, SWATCH_HEIGHT));
  ImGui::SameLine();
  // The field is lower than the swatches, so it is shifted to the middle of the line: a field 20
  // high starts 4 pixels down in the 28 pixel line.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y + (SWATCH_HEIGHT - line) / 2));
  ImGui::SetNextItemWidth(PRIORITY_FIELD_WIDTH);
  const std::int64_t lo = ROLE_PRIORITY_MIN;
  // AlwaysClamp also holds typed values to the range, not just dragged ones. The value and both
  // limits are passed by pointer and must stay 64-bit integers to match ImGuiDataType_S64.
  if (ImGui::DragScalar("##priority", ImGuiDataType_S64, &priority, PRIORITY_DRAG_SPEED, &lo, &limit, "%lld",
                        ImGuiSliderFlags_AlwaysClamp))
    app.dialog_data["priority"] = priority;
  ImGui::SameLine(0, 6);
  const std::int64_t selected = json_i64(frame.dialog.data, "color");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The stored colour is the index into MEMBER_COLORS, so the loop count must not exceed that
  // table's length.
  for (int i = 0; i < 8; ++i) {
    if (i > 0) ImGui::SameLine(0, 0);
    // SameLine returns to the line of the previous item, and the priority field before the first
    // swatch sits lower; resetting y brings the swatches back to the top of the line.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y));
    ImGui::PushID(i);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("swatch", ImVec2(SWATCH_WIDTH, SWATCH_HEIGHT))) app.dialog_data["color"] = i;
    ImGui::PopID();
    const ImVec2 centre(at.x + SWATCH_WIDTH / 2, at.y + SWATCH_HEIGHT / 2);
    draw->AddCircleFilled(centre, SWATCH_RADIUS, MEMBER_COLORS[i]);
    // With its stroke the ring reaches 11.75 pixels from the centre, 23.5 across, so it fits the
    // 24 pixel swatch without touching the neighbours.
    if (selected == i) draw->AddCircle(centre, SWATCH_RING_RADIUS, TEXT_BRIGHT, 0, SWATCH_RING_STROKE);
  }
}

// Anyone who reaches the form can set the separate group, but opening a role to everybody is left
// to the owner. The switch for newcomers appears while the role is open.
void draw_role_flags(AppState& app, const ManagementFrame& frame) {
  setting_switch_row(app.dialog_data, "hoist", "Своя группа в списке участников", false);
  if (frame.position != OWNER_POSITION) return;
  setting_switch_row(app.dialog_data, "open", "Любой участник может выбрать эту роль", false);
  if (json_bool_or(app.dialog_data, "open", false)) {
    label(
        sized_text("Доступна всем, в том числе к закрытым каналам, где вы разрешили просмотр. Уберите запреты и "
                   "административные права.",
                   12, OPEN_ROLE_WARNING));
    setting_switch_row(app.dialog_data, "auto", "Выдавать новичкам при входе", false);
  }
}

// Collects the form into the request's structure. Colour and flags are passed on as raw JSON
// values, while the priority and both masks are converted here.
RoleSave role_draft(const AppState& app, const ManagementFrame& frame) {
  const nlohmann::json& data = app.dialog_data;
  RoleSave role;
  role.space = app.current_space;
  role.role_id = json_i64(data, "id");
  role.name = app.dialog_texts[0];
  role.color = json_at(data, "color");
  role.open = json_at(data, "open");
  role.auto_assign = json_at(data, "auto");
  role.hoist = json_at(data, "hoist");
  // The field never leaves the range, but the data may have come in outside it.
  role.priority = clamp_role_priority(json_i64(data, "priority"), frame.position);
  // draw_permission_editor has stored the masks earlier in the same frame, so a choice clicked
  // just before saving is included.
  role.grant = static_cast<std::int64_t>(read_permissions(data, "grant_mask").value_or(0));
  role.deny = static_cast<std::int64_t>(read_permissions(data, "deny_mask").value_or(0));
  return role;
}
}  // namespace

void draw_role_list(AppState& app, const ManagementFrame& frame, std::int64_t member) {
  section_caption("РОЛИ СЕРВЕРА");
  if (frame.roles.empty()) {
    label(sized_text("Здесь появятся созданные роли.", 14, TEXT_FAINT));
    return;
  }
  // The member's roles are looked up once for the whole list; without a member the empty array
  // makes every role count as not held.
  const nlohmann::json held_roles = member > 0 ? member_roles(app, member) : nlohmann::json::array();
  const nlohmann::json& badges = json_at(app.server_state, "badges");
  // The loop walks the frame's own copy of the roles, so a click that opens a dialog does not
  // disturb it.
  for (const nlohmann::json& role : frame.roles) {
    const std::int64_t role_id = json_i64(role, "id");
    if (member > 0) {
      const std::int64_t until = role_badge_until(badges, app.current_space, member, role_id);
      // An end time of 0 or below gets no line, so a role without an expiry shows just its row.
      if (until > 0)
        label(sized_text("Действует до " + format_local_time(local_date_time(until), "%d.%m %H:%M"), 12, TEXT_MUTED));
    }
    draw_role_row(app, frame, role, member, badge_held(held_roles, role_id));
  }
}

void draw_roles_dialog(AppState& app, const ManagementFrame& frame) {
  label(
      sized_text("Чем выше число, тем выше роль. Модератор имеет приоритет 1000. Участнику можно выдать несколько "
                 "ролей.",
                 HINT_SIZE, TEXT_MUTED));
  add_space(LIST_GAP);
  // No free priority below the user's rank means no button; otherwise the new role starts from the
  // one found.
  if (auto priority = free_role_priority(frame.roles, frame.position)) {
    if (themed_button("Создать роль", theme_accent_strong_color(), frame.dialog.width)) {
      open_dialog(app, "role_edit", new_role_data(*priority));
      // The list belongs to the dialog just replaced, so it is skipped for the rest of this frame.
      return;
    }
  }
  draw_role_list(app, frame, 0);
}

void draw_role_edit_dialog(AppState& app, const ManagementFrame& frame) {
  captioned_field("Название", app.dialog_texts[0], "Куратор", false);
  draw_role_priority(app, frame);
  if (collapsible_section("##display-and-pick", "Отображение и получение роли")) draw_role_flags(app, frame);
  draw_permission_editor(app.dialog_data, frame.rights, PermissionMode::role);
  add_space(LIST_GAP);
  if (themed_button("Сохранить роль", theme_accent_strong_color(), frame.dialog.width)) {
    send_and_close_dialog(app, role_save_request(role_draft(app, frame)));
    // The code below reads app.dialog_data, which belonged to the form that has just been closed.
    return;
  }
  const std::int64_t id = json_i64(app.dialog_data, "id");
  // An id of 1 or more marks a stored role. For a new one the test fails first, so the delete
  // button is not even drawn.
  if (id >= 1 && themed_button("Удалить роль", DELETE_ROLE_FILL, frame.dialog.width))
    ask_confirm(app, role_delete_request(app.current_space, id),
                "Удалить роль со всеми её назначениями и исключениями?");
}
