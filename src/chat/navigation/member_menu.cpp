/*
 * Builds the moderation buttons in two stages. Drawing first gathers the viewer's rights and the
 * member's state from the model, then a planning function without side effects turns them into a
 * list of buttons with ready payloads. The drawing loop shows that list and carries out the action
 * of a clicked entry. As the plan is made anew on each call, labels and payloads follow the
 * current state.
 */
#include "chat/navigation/member_menu.h"

#include <chrono>

#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "base/civil_time.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

using nlohmann::json;

namespace {
constexpr float TIMEOUT_LABEL_SIZE = 13;
constexpr ImU32 TIMEOUT_LABEL_COLOR = COLOR_RED;

}  // namespace

MemberMenuPlan plan_member_menu(const MemberMenuInput& in) {
  MemberMenuPlan plan;
  // Compares with the whole mask, so a right made of several bits counts only when all of them are
  // present.
  auto held = [&](Permissions bit) { return (in.rights & bit) == bit; };
  if (held(PERM_MANAGE_SERVER) && in.has_space_profile)
    plan.buttons.push_back(
        {"Сбросить профиль на сервере", MemberAction::confirm, "", member_profile_reset_request(in.space, in.user)});
  if (held(PERM_MANAGE_ROLES))
    plan.buttons.push_back({"Назначить роли", MemberAction::open_dialog, "assign", json{{"id", in.user}}});
  // Everything below needs this one right; the buttons already added for other rights are still
  // returned.
  if (!held(PERM_MODERATE_VOICE)) return plan;

  const std::int64_t until = in.member.timeout;
  // The time-out is over at the very second it names: with an end of 1000 it still runs at 999,
  // and at 1000 the button offers a new one. The label is set only together with the button that
  // lifts it, and the drawing relies on that pair.
  if (in.now_unix < until) {
    plan.timeout_label = "Тайм-аут до " + format_local_time(local_date_time(until), "%d.%m %H:%M");
    plan.buttons.push_back({"Снять тайм-аут", MemberAction::send, "", timeout_request(in.space, in.user, 0)});
  } else {
    plan.buttons.push_back({"Установить тайм-аут", MemberAction::open_dialog, "timeout", json{{"id", in.user}}});
  }
  const bool mute = in.member.server_mute;
  const bool deaf = in.member.server_deaf;
  // The request carries both limits, so each button flips its own and repeats the other. For a
  // member who is muted but not deafened, the microphone button sends (false, false) and the sound
  // button (true, true); leaving out the unchanged one would overwrite it.
  auto limit = [&](bool m, bool d) { return voice_limit_request(in.space, in.user, m, d); };
  plan.buttons.push_back({mute ? "Разрешить микрофон на сервере" : "Отключить микрофон на сервере", MemberAction::send,
                          "", limit(!mute, deaf)});
  plan.buttons.push_back(
      {deaf ? "Разрешить звук на сервере" : "Отключить звук на сервере", MemberAction::send, "", limit(mute, !deaf)});
  if (in.in_space_voice)
    plan.buttons.push_back(
        {"Отключить от голоса", MemberAction::send, "", member_action_request("disconnect", in.space, in.user)});
  return plan;
}

void draw_member_menu(AppState& app, float width, std::int64_t user) {
  MemberMenuInput in;
  in.space = app.current_space;
  in.user = user;
  in.rights = space_permissions(app);
  const StateModel& model = app.model;
  in.has_space_profile = model.profile(in.space, user) != nullptr;
  // Without a membership the default record stays, and the plan works with its values.
  if (const ModelMember* member = model.member(in.space, user)) in.member = *member;
  if (const ModelPresence* entry = model.presence_of(user)) {
    // Voice id 0 stands for no room. A room in another space does not count either, so the
    // disconnect button does not appear for a call elsewhere.
    const ModelRoom* room = entry->voice != 0 ? model.room(entry->voice) : nullptr;
    in.in_space_voice = room && room->space == in.space;
  }
  in.now_unix = unix_now_seconds();
  const MemberMenuPlan plan = plan_member_menu(in);

  ImGui::PushID("member-menu");
  for (std::size_t i = 0; i < plan.buttons.size(); ++i) {
    const MemberMenuButton& button = plan.buttons[i];
    // The label sits right above the button that lifts the time-out.
    if (!plan.timeout_label.empty() && button.payload.is_object() && json_str(button.payload, "t") == "timeout")
      label(sized_text(plan.timeout_label, TIMEOUT_LABEL_SIZE, TIMEOUT_LABEL_COLOR));
    // The index is part of the widget id, so buttons are told apart by their place in the plan as
    // well.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = themed_button(button.label, theme_surface_color(), width);
    ImGui::PopID();
    if (!clicked) continue;
    switch (button.action) {
      case MemberAction::confirm:
        ask_confirm(app, button.payload, RESET_PROFILE_QUESTION);
        break;
      case MemberAction::open_dialog:
        open_dialog(app, button.dialog, button.payload);
        break;
      case MemberAction::send:
        send_request(app, button.payload);
        app.dialog_kind.clear();  // closes the card whether or not the request was queued
        break;
    }
    // One click per frame is handled. The rest of the buttons are skipped in that frame, since the
    // action may have changed the dialog they belong to.
    break;
  }
  ImGui::PopID();
}
