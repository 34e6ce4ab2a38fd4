/*
 * Draws one body for both creating a group and managing one, with `creating` choosing the parts.
 * Each frame derives the members and the friends who can still be added from app.server_state.
 * While creating, the ticked friends travel through the dialog data under "users": read from the
 * frame's copy, changed by the checkboxes and written back to app.dialog_data. Creating and
 * renaming send at once, while adding a friend and leaving ask for confirmation first.
 */
#include "dialogs/group_dialog.h"

#include <algorithm>
#include <string>

#include "base/events.h"
#include "base/json_access.h"
#include "base/text_trim.h"
#include "imgui.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float HINT_SIZE = 14.0f;
constexpr ImU32 LEAVE_FILL = DANGER_BUTTON_FILL;

// Queued at once; the dialog closes whether the queue took it or not.
void send_group_request(AppState& app, Json request) {
  NetCommand command = std::move(request);
  if (try_send_command(app.requests, std::move(command)) != SendError::none) post_ui_error(app.events, QUEUE_FULL_TEXT);
  close_dialog(app);
}

// Items that are not integers are skipped, and anything but an array gives an empty list, so
// damaged data means an empty selection.
std::vector<std::int64_t> integers(const Json& items) {
  std::vector<std::int64_t> out;
  if (items.is_array())
    for (const Json& item : items)
      if (auto value = json_as_i64(item)) out.push_back(*value);
  return out;
}

std::vector<std::int64_t> space_member_ids(const Json& members, std::int64_t space) {
  std::vector<std::int64_t> out;
  if (members.is_array())
    for (const Json& member : members)
      if (json_i64(member, "gid") == space) out.push_back(json_i64(member, "uid"));
  return out;
}

std::string friend_label(const AppState& app, std::int64_t id) {
  const Json person = space_profile(app, id, app.current_space);
  return json_text(person, "name") + " · @" + json_text(person, "login");
}
}  // namespace

std::vector<std::int64_t> group_friend_ids(const Json& contacts, std::int64_t own_uid,
                                           const std::vector<std::int64_t>& members) {
  std::vector<std::int64_t> out;
  if (!contacts.is_array()) return out;
  for (const Json& contact : contacts) {
    if (json_i64(contact, "accepted") != 1) continue;
    // The friendship may have been started by either side. With own_uid 7, sender 7 and target 9
    // give 9, and so do sender 9 and target 7.
    const std::int64_t sender = json_i64(contact, "sender");
    const std::int64_t other = sender == own_uid ? json_i64(contact, "target") : sender;
    if (std::find(members.begin(), members.end(), other) != members.end()) continue;
    out.push_back(other);
  }
  return out;
}

void set_group_selection(std::vector<std::int64_t>& selection, std::int64_t id, bool ticked) {
  if (ticked) selection.push_back(id);
  else selection.erase(std::remove(selection.begin(), selection.end(), id), selection.end());
}

bool can_create_group(const std::vector<std::int64_t>& selection, const std::string& name) {
  // The creator is not in the selection: 9 friends and the creator make the 10 of
  // GROUP_MAX_MEMBERS, so these limits must change together.
  return selection.size() >= GROUP_MIN_FRIENDS && selection.size() <= GROUP_MAX_FRIENDS &&
         !trim_white_space(name).empty();
}

void draw_group_dialog(AppState& app, const DialogFrame& frame, bool creating, const GroupMemberRow& member_row) {
  const std::int64_t owner = json_i64(frame.space, "owner");
  // A missing space or owner reads as 0, which must not match an own_uid that is still 0.
  const bool can_edit = creating || (owner != 0 && owner == app.own_uid);
  // Empty while creating, so no friend is filtered out below and the size limit always leaves
  // room.
  const std::vector<std::int64_t> members =
      creating ? std::vector<std::int64_t>{}
               : space_member_ids(json_at(app.server_state, "members"), app.current_space);
  const std::vector<std::int64_t> friends =
      group_friend_ids(json_at(app.server_state, "contacts"), app.own_uid, members);
  std::string& name = app.dialog_texts[0];

  if (can_edit) {
    captioned_field("Название", name, "Вечерний кооп", false);
    if (!creating && themed_button("Сохранить название", theme_surface_color(), frame.width)) {
      send_group_request(app, group_name_request(app.current_space, name));
      return;
    }
  }
  if (!creating) {
    section_caption("УЧАСТНИКИ   ·   " + std::to_string(members.size()) + " / " + std::to_string(GROUP_MAX_MEMBERS));
    for (std::int64_t member : members) {
      member_row(app, frame.width, member, space_profile(app, member, app.current_space), owner, can_edit);
      // The row callback may have closed this dialog or opened another one; the remaining rows and
      // buttons would then act for a dialog that is gone.
      if (app.dialog_kind.empty() || app.dialog_kind != (creating ? "group" : "group_manage")) return;
    }
  }
  if (can_edit && members.size() < GROUP_MAX_MEMBERS) {
    // The caption spells out 2 and 9 by hand; keep it in step with GROUP_MIN_FRIENDS and
    // GROUP_MAX_FRIENDS.
    section_caption(creating ? "ВЫБЕРИТЕ ОТ 2 ДО 9 ДРУЗЕЙ" : "ДОБАВИТЬ ДРУГА");
    std::vector<std::int64_t> selection = integers(json_at(frame.data, "users"));
    for (std::int64_t id : friends) {
      // ImGui takes an int, so the upper half is folded into the lower. Ids 5 and 4294967301 would
      // both be cut to 5; folded, they give 5 and 4.
      ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
      const std::string text = friend_label(app, id);
      if (creating) {
        bool checked = std::find(selection.begin(), selection.end(), id) != selection.end();
        // At the limit just the unticked boxes are disabled, so a ticked friend can still be taken
        // out to make room.
        ImGui::BeginDisabled(!checked && selection.size() >= GROUP_MAX_FRIENDS);
        if (ImGui::Checkbox(text.c_str(), &checked)) set_group_selection(selection, id, checked);
        ImGui::EndDisabled();
      } else if (ImGui::Selectable(text.c_str())) {
        // The ID must be popped before this early return, or ImGui's ID stack stays unbalanced.
        ImGui::PopID();
        ask_confirm(app, group_add_request(app.current_space, id),
                    "Добавить друга? У него будет доступ к истории беседы.");
        return;
      }
      ImGui::PopID();
    }
    if (creating && friends.size() < GROUP_MIN_FRIENDS) {
      label(sized_text("Сначала добавьте хотя бы двух друзей.", HINT_SIZE, TEXT_MUTED));
      if (themed_button("Добавить друга", theme_surface_color(), frame.width))
        open_dialog(app, "friend", Json::object());
      return;
    }
    // Indexing by key turns a null into an object but throws on other JSON types, hence the test.
    if (app.dialog_data.is_object() || app.dialog_data.is_null()) app.dialog_data["users"] = selection;
    if (creating) {
      const bool ready = can_create_group(selection, name);
      ImGui::BeginDisabled(!ready);
      const bool pressed = themed_button("Создать беседу", theme_accent_strong_color(), frame.width);
      ImGui::EndDisabled();
      if (pressed && ready) {
        send_group_request(app, group_request(selection, name));
        return;
      }
    }
  }
  if (!creating && themed_button("Покинуть беседу", LEAVE_FILL, frame.width))
    ask_confirm(app, group_leave_request(app.current_space), "Покинуть беседу? Вернуться можно будет по приглашению.");
}
