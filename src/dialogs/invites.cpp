/*
 * Shows the space's permanent code, a form for temporary links and the list of links in force. The
 * form's choices are read from app.dialog_data, drawn and written back each frame, so they outlast
 * the frame and go into the request when the button is pressed. The list comes from "invitations"
 * in the same data, and "created" marks the new link in it. Replacing the permanent code goes
 * through a confirmation, while creating and revoking temporary links send directly.
 */
#include "dialogs/invites.h"

#include <algorithm>

#include "base/civil_time.h"
#include "base/json_access.h"
#include "net/protocol.h"
#include "net/session_store.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/setting_rows.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float ICON_BUTTON = 29;
constexpr float ROW_MARGIN = 10;
constexpr float ROW_ROUNDING = 10;
constexpr ImU32 ROLE_WARNING_COLOR = TEXT_WARNING;

std::string role_name(const Json& roles, std::int64_t id) { return json_text(find_element_by_id(roles, id), "name"); }

void copy_link(AppState& app, std::string_view code) {
  ImGui::SetClipboardText(invite_web_link(default_server_url(), code).c_str());
  set_notice(app, "Ссылка скопирована");
}

// Two icon buttons at the right end of a line that starts at `left_top`.
struct RightButtons {
  bool outer = false, inner = false;
};
// Both are square and 4 apart, measured from the right end. With left 0 and width 300, the outer
// one spans 271 to 300 and the inner one 238 to 267.
RightButtons right_buttons(ImVec2 left_top, float width, const char* outer_icon, const char* outer_tip,
                           ImU32 outer_color, const char* inner_icon, const char* inner_tip, ImU32 inner_color) {
  const float right = left_top.x + width;
  RightButtons out;
  out.outer = icon_button(ImRect(ImVec2(right - ICON_BUTTON, left_top.y), ImVec2(right, left_top.y + ICON_BUTTON)),
                          outer_icon, outer_tip, outer_color);
  out.inner = icon_button(ImRect(ImVec2(right - 2 * ICON_BUTTON - 4, left_top.y),
                                 ImVec2(right - ICON_BUTTON - 4, left_top.y + ICON_BUTTON)),
                          inner_icon, inner_tip, inner_color);
  return out;
}

// The value 0 stands for no role and is offered first. Roles of other spaces are left out by their
// "gid".
void draw_invite_role_picker(std::int64_t& role_id, const Json& roles, std::int64_t space) {
  if (ImGui::Selectable(NO_AUTO_ROLE, role_id == 0)) role_id = 0;
  if (!roles.is_array()) return;
  for (const Json& role : roles) {
    if (json_i64(role, "gid") != space) continue;
    const std::int64_t id = json_i64(role, "id");
    ImGui::PushID(static_cast<int>(id));
    if (ImGui::Selectable(json_text(role, "name").c_str(), id == role_id)) role_id = id;
    ImGui::PopID();
  }
}

void draw_invite_row(const Json& invitation, AppState& app, const Json& created, float width) {
  const std::string code = json_text(invitation, "code");
  // The room left inside the card: a width of 400 gives 378, which keeps the buttons within its
  // right margin.
  const float inner = width - 2 * ROW_MARGIN - 2;
  // Filled in while the card is drawn and acted on after it, so no request or notice is issued in
  // the middle of drawing.
  RightButtons buttons;
  filled_card(width, ROW_MARGIN, theme_color(ThemeRole::panel), ROW_ROUNDING, [&] {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 line = ImGui::GetCursorScreenPos();
    const bool fresh = created.is_string() && created.get<std::string>() == code;
    // The shortened text is for display; copying and revoking below use the full code.
    const std::string shown = ellipsize(code, INVITE_CODE_CHARS - 1);
    const ImVec2 size = measure_text(FontFamily::bold, 15, shown);
    draw_text(draw, FontFamily::bold, 15, ImVec2(line.x, line.y + (ICON_BUTTON - size.y) / 2),
              fresh ? COLOR_GREEN : TEXT_BRIGHT, shown);
    buttons = right_buttons(line, inner, "trash-2", "Отозвать", COLOR_RED, "copy", "Скопировать ссылку",
                            theme_accent_color());
    ImGui::Dummy(ImVec2(inner, ICON_BUTTON));
    label(sized_text(invite_row_details(invitation, json_at(app.server_state, "roles")), 13, TEXT_MUTED));
  });

  if (buttons.outer) send_request(app, invite_revoke_request(code, app.current_space));
  if (buttons.inner) copy_link(app, code);
}
}  // namespace

// Keeps just the host and port of the base address. After the scheme is cut, "host:8443/v1" gives
// "host:8443"; without a separator the whole rest is taken. The result is https whatever the
// base's scheme was. The code stands in the fragment, which browsers do not send to the server.
std::string invite_web_link(std::string_view base_url, std::string_view code) {
  std::string_view rest = base_url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return "https://" + std::string(authority) + "/download#join/" + std::string(code);
}

std::string invite_row_details(const Json& invitation, const Json& roles) {
  // The expiry is shown in the machine's local time, followed by uses and quota, such as "3 / 10".
  const LocalDateTime expires = local_date_time(json_i64(invitation, "expires"));
  return "До " + format_local_time(expires, "%d.%m %H:%M") + "   ·   " + std::to_string(json_i64(invitation, "uses")) +
         " / " + std::to_string(json_i64(invitation, "quota")) + "   " +
         role_name(roles, json_i64(invitation, "role_id"));
}

void draw_invites_dialog(AppState& app, const DialogFrame& frame) {
  // Checked on each frame, so the dialog also closes when the permission is lost while it is open.
  if (!has_space_permission(app, PERM_INVITES)) return close_dialog(app);
  Json& data = app.dialog_data;
  if (!data.is_object()) data = Json::object();
  const std::int64_t space = app.current_space;
  const std::string code = json_text(frame.space, "code");
  const float width = frame.width;

  section_caption("ПОСТОЯННОЕ ПРИГЛАШЕНИЕ");
  const ImVec2 line = ImGui::GetCursorScreenPos();
  const ImVec2 size = measure_text(FontFamily::bold, 20, code);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::bold, 20, ImVec2(line.x, line.y + (ICON_BUTTON - size.y) / 2),
            theme_accent_color(), code);
  // The order differs from the link rows: here the outer button copies and the inner one replaces
  // the code, while in a row the outer one revokes and the inner one copies.
  const RightButtons code_buttons =
      right_buttons(line, width, "copy", "Скопировать код", TEXT_NORMAL, "refresh-cw", "Заменить код", TEXT_MUTED);
  ImGui::Dummy(ImVec2(width, ICON_BUTTON));
  // Returns at once, because the question takes the place of this dialog.
  if (code_buttons.inner) return ask_confirm(app, space_action_request("invite", space), REPLACE_CODE_QUESTION);
  if (code_buttons.outer) {
    ImGui::SetClipboardText(code.c_str());
    set_notice(app, "Код скопирован");
  }
  if (themed_button("Скопировать ссылку", theme_accent_strong_color(), width)) copy_link(app, code);

  section_caption("ВРЕМЕННАЯ ССЫЛКА");
  std::int64_t seconds = json_i64_or(data, "seconds", DEFAULT_INVITE_SECONDS);
  for (std::size_t i = 0; i < INVITE_LIFETIMES.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const InviteLifetime& choice = INVITE_LIFETIMES[i];
    const ImVec2 text = ImGui::CalcTextSize(choice.label);
    // The explicit text width keeps the choices on one line; with a width of 0 a Selectable
    // stretches over the rest of it.
    if (ImGui::Selectable(choice.label, seconds == choice.seconds, 0, ImVec2(text.x, 0))) seconds = choice.seconds;
  }
  data["seconds"] = seconds;

  // The stored number may be missing or out of range, so it is clamped before the slider and the
  // request use it; a missing one becomes INVITE_QUOTA_MIN.
  std::int64_t quota = std::clamp(json_i64_or(data, "quota", INVITE_QUOTA_MIN), INVITE_QUOTA_MIN, INVITE_QUOTA_MAX);
  labelled_slider_row("Число входов", quota, INVITE_QUOTA_MIN, INVITE_QUOTA_MAX, 1, "");
  data["quota"] = quota;

  std::int64_t role_id = json_i64(data, "role_id");
  // The picker is drawn when the space's "role" is 2. Otherwise role_id keeps what the data held,
  // 0 if nothing was set, and still goes into the request.
  if (json_i64(frame.space, "role") == 2) {
    const Json& roles = json_at(app.server_state, "roles");
    const std::string preview = role_id == 0 ? NO_AUTO_ROLE : role_name(roles, role_id);
    ImGui::SetNextItemWidth(width - 8);
    if (ImGui::BeginCombo("##invite-role", preview.c_str())) {
      draw_invite_role_picker(role_id, roles, space);
      ImGui::EndCombo();
    }
    if (role_id > 0) {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
      label(sized_text(INVITE_ROLE_WARNING, 13, ROLE_WARNING_COLOR));
      ImGui::PopTextWrapPos();
    }
    data["role_id"] = role_id;
  }

  if (themed_button("Создать временную ссылку", theme_surface_color(), width)) {
    // Stays open: the new link turns up in the list below.
    send_request(app, invite_add_request(space, quota, seconds, role_id));
  }

  // A copy, so the loop does not depend on app.dialog_data, which a row's button may cause to
  // change.
  const Json invitations = json_at(data, "invitations");
  if (!invitations.is_array() || invitations.empty()) return;
  section_caption("ДЕЙСТВУЮЩИЕ ССЫЛКИ");
  const Json created = json_at(data, "created");
  for (const Json& invitation : invitations) {
    // The rows have identical buttons; the code gives each row its own ImGui ID.
    ImGui::PushID(json_text(invitation, "code").c_str());
    draw_invite_row(invitation, app, created, width);
    ImGui::PopID();
    // Stops once a row's action has left this dialog. The ID is already popped, so returning keeps
    // the stack balanced.
    if (app.dialog_kind != "invite") return;
  }
}
