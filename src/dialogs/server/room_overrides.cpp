/*
 * Lists who may get an override in a room and edits the override of the one chosen. The list looks
 * up the existing rule for each subject and opens the editor with a copy of it, or with a fresh
 * object. The editor works on that copy in app.dialog_data until it is sent as new masks or as a
 * reset. Room id and subject travel inside the data and together identify the rule.
 */
#include "dialogs/server/room_overrides.h"

#include <span>

#include "admin/roles.h"
#include "base/json_access.h"
#include "dialogs/server/permission_editor.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float HINT_SIZE = 14;
constexpr const char* CONFIGURED_MARK = "  ·  настроено";

// The elements of an array; nothing for any other value.
std::span<const nlohmann::json> as_list(const nlohmann::json& value) {
  if (!value.is_array() || value.empty()) return {};
  // get_ref throws on a type mismatch, hence the array test before it. The span points into
  // `value`, which must outlive it.
  const auto& items = value.get_ref<const nlohmann::json::array_t&>();
  return {items.data(), items.size()};
}

void wrapped_hint(const char* text, float width) {
  // The wrap position counts from the window's left edge, so the cursor's offset is added: at 16
  // with a width of 400 the text wraps at 416.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  label(sized_text(text, HINT_SIZE, TEXT_MUTED));
  ImGui::PopTextWrapPos();
}
}  // namespace

std::vector<OverrideSubject> override_subjects(std::int64_t position, const nlohmann::json& roles,
                                               const nlohmann::json& members, std::int64_t space, std::int64_t own_uid,
                                               const std::function<nlohmann::json(std::int64_t)>& person) {
  std::vector<OverrideSubject> out;
  const bool owner = position == OWNER_POSITION;
  if (owner) out.push_back({0, "Все участники"});
  for (const nlohmann::json& role : as_list(roles)) {
    const std::int64_t id = json_i64(role, "id");
    // The comparison is strict: a rank of 1000 is offered a role of priority 999 but not one of
    // 1000. Ids of 0 or below are dropped because those numbers stand for everybody and for
    // members.
    if (id > 0 && json_i64(role, "priority") < position) out.push_back({id, "Роль · " + json_text(role, "name")});
  }
  if (!owner) return out;
  for (const nlohmann::json& member : as_list(members)) {
    const std::int64_t uid = json_i64(member, "uid");
    // A member's subject is the negated id: 0 would be everybody, and a
    // negative id would turn into a role.
    if (json_i64(member, "gid") != space || uid <= 0 || uid == own_uid) continue;
    // The look is fetched after the filters, so `person` runs just for members that are listed.
    const nlohmann::json look = person(uid);
    // User 42 becomes subject -42, which cannot clash with role 42.
    out.push_back({-uid, json_text(look, "name") + " · @" + json_text(look, "login")});
  }
  return out;
}

// Returns the first match as a pointer into `rules`, valid as long as that JSON is not changed.
const nlohmann::json* find_override(const nlohmann::json& rules, std::int64_t room, std::int64_t subject) {
  for (const nlohmann::json& rule : as_list(rules))
    if (json_i64(rule, "rid") == room && json_at(rule, "subject").is_number_integer() &&
        json_i64(rule, "subject") == subject)
      return &rule;
  return nullptr;
}

void draw_rules_dialog(AppState& app, const ManagementFrame& frame) {
  const float width = frame.dialog.width;
  const std::int64_t room = frame.dialog.id;
  wrapped_hint(
      "Сначала применяется правило для всех, затем для ролей и последним — индивидуальное. Владелец сохраняет "
      "доступ.",
      width);
  const auto subjects =
      override_subjects(frame.position, frame.roles, json_at(app.server_state, "members"), app.current_space,
                        app.own_uid, [&](std::int64_t uid) { return space_profile(app, uid, app.current_space); });
  const nlohmann::json& rules = json_at(app.server_state, "rules");
  int index = 0;
  for (const OverrideSubject& entry : subjects) {
    const nlohmann::json* existing = find_override(rules, room, entry.subject);
    // The label is shortened before the mark is added, so a long name cannot push the mark out.
    std::string text = ellipsize(entry.label, OVERRIDE_LABEL_CHARS);
    if (existing) text += CONFIGURED_MARK;
    const ImU32 fill = existing ? theme_color(ThemeRole::selected) : theme_surface_color();
    // Two subjects may have the same label, so the position in the list tells the buttons apart.
    ImGui::PushID(index++);
    const bool clicked = themed_button(text, fill, width);
    ImGui::PopID();
    if (!clicked) continue;
    // A copy, so that unsaved edits leave the server state as it is.
    nlohmann::json data = existing ? *existing : nlohmann::json::object();
    data["rid"] = room;
    data["subject"] = entry.subject;
    data["name"] = entry.label;
    open_dialog(app, "rule", std::move(data));
    return;
  }
}

void draw_rule_dialog(AppState& app, const ManagementFrame& frame) {
  nlohmann::json& data = app.dialog_data;
  if (!data.is_object()) data = nlohmann::json::object();
  const std::int64_t room = json_i64(data, "rid");
  const std::int64_t subject = json_i64(data, "subject");
  label(bold_text_owned(json_text(data, "name"), 17, TEXT_BRIGHT));
  const nlohmann::json room_record = find_by_id(app.server_state, "rooms", room);
  label(sized_text("# " + json_text(room_record, "name"), HINT_SIZE, TEXT_MUTED));
  // The grid is unlocked by the user's rights in this room, not by the space-wide rights in the
  // frame.
  const Permissions held = static_cast<Permissions>(json_i64(room_record, "perms"));
  draw_permission_editor(data, held, PermissionMode::room);
  if (themed_button("Сохранить исключение", theme_accent_strong_color(), frame.dialog.width)) {
    // The masks are read after the editor has written them back, so they hold this frame's clicks.
    send_and_close_dialog(app, overwrite_request(app.current_space, room, subject, json_at(data, "grant_mask"),
                                                 json_at(data, "deny_mask")));
    return;
  }
  if (themed_button("Сбросить все права к исходным", theme_surface_color(), frame.dialog.width))
    send_and_close_dialog(app, overwrite_reset_request(app.current_space, room, subject));
}
