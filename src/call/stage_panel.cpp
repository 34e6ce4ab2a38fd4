/*
 * Draws the call's people dialog from the current model and turns its buttons into requests.
 * draw_call_people_dialog is the entry point: in a stage room it first draws the stage panel,
 * whose content follows stage_role and whose queues come from stage_lists, and then the sound
 * panel button and the participant rows. The stage buttons change no state here. They only send a
 * request, so the panel shows the old role and lists until app.model itself changes.
 */
#include "call/stage_panel.h"

#include <algorithm>

#include "base/json_access.h"
#include "call/call_actions.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float ROW_HEIGHT = 46;

// Someone without a presence record counts as not presenting.
bool presenter_flag(const AppState& app, std::int64_t user) {
  const ModelPresence* person = app.model.presence_of(user);
  return person && person->presenter;
}

void text_line(std::string_view text, float size, ImU32 color, bool bold = false) {
  label(bold ? bold_text(text, size, color) : sized_text(std::string(text), size, color));
}
}  // namespace

// The first match wins, so the order matters: a moderator who is also presenting gets the
// moderator's controls, and a presenter who also holds PERM_SPEAK is not offered the raise-hand
// button. A room that is not found, or whose perms are not set, falls through to listener_only.
StageRole stage_role(const AppState& app) {
  if (has_room_permission(app, app.call_room, PERM_MODERATE_VOICE)) return StageRole::moderator;
  if (presenter_flag(app, app.own_uid)) return StageRole::presenter;
  const ModelRoom* room = app.model.room(app.call_room);
  if (room && room->perms && (*room->perms & PERM_SPEAK) != 0)
    return StageRole::listener_may_ask;
  return StageRole::listener_only;
}

StageLists stage_lists(const StateModel& model, std::int64_t room) {
  std::vector<const ModelPresence*> in_room;
  // Room 0 gives two empty lists without asking the model for occupants.
  if (room != 0)
    for (std::size_t at : model.occupants_of(room)) in_room.push_back(&model.presence()[at]);
  // The stable sort keeps people with an equal hand_order in occupant order, so rows and queue
  // numbers do not jump between frames while the model is unchanged.
  std::stable_sort(in_room.begin(), in_room.end(),
                   [](const ModelPresence* a, const ModelPresence* b) { return a->hand_order < b->hand_order; });
  StageLists lists;
  for (const ModelPresence* person : in_room) {
    // The two tests are independent, so a presenter whose hand is up lands in both lists.
    if (person->hand) lists.raised.push_back(person->id);
    if (person->presenter) lists.presenters.push_back(person->id);
  }
  return lists;
}

void draw_stage_hand_row(AppState& app, const CallPainters& painters, std::int64_t user, bool presenter,
                         std::int64_t room) {
  // Folds the upper half of the 64-bit id into the int that ImGui takes, so that ids differing
  // only above bit 31 still get different button IDs.
  ImGui::PushID(static_cast<int>(user ^ (user >> 32)));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(32, 34));
  if (painters.avatar) painters.avatar(app, ImGui::GetWindowDrawList(), ImVec2(at.x + 16, at.y + 17), user, 28, false);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text_line(ellipsize(shown_name(app, user), 15), 14, TEXT_NORMAL);
  ImGui::SameLine();
  if (presenter) {
    // Taking the floor from a presenter and refusing a raised hand are the same "decline" request;
    // only the caption differs.
    if (ImGui::Button("В слушатели")) send_request(app, stage_moderate_request("decline", user, room));
  } else {
    if (ImGui::Button("Дать слово")) send_request(app, stage_moderate_request("allow", user, room));
    ImGui::SameLine();
    if (ImGui::Button("Отклонить")) send_request(app, stage_moderate_request("decline", user, room));
  }
  ImGui::PopID();
}

void draw_stage_panel(AppState& app, const CallPainters& painters, float width) {
  const std::int64_t room_id = app.call_room;
  const ModelRoom* room = app.model.room(room_id);
  section_caption("СЦЕНА");
  if (room) {
    text_line(room->name, 20, TEXT_BRIGHT, true);
    if (!room->topic.empty()) text_line(room->topic, 14, TEXT_NORMAL);
  }
  const StageLists lists = stage_lists(app.model, room_id);
  switch (stage_role(app)) {
    case StageRole::moderator: {
      text_line("Вы ведущий. Участники могут попросить слово и выйти на сцену с вашего разрешения.", 14, TEXT_MUTED);
      auto rows = [&](const char* heading, const std::vector<std::int64_t>& ids) {
        if (ids.empty()) return;
        section_caption(heading);
        // A person in both lists gets a row under each heading with the same user id. The heading
        // in the ID stack keeps the buttons of those two rows apart.
        ImGui::PushID(heading);
        for (std::int64_t id : ids) {
          // The buttons follow the person's presenter flag and not the list being drawn, so a
          // presenter with a raised hand has the same single button in both places.
          draw_stage_hand_row(app, painters, id, presenter_flag(app, id), room_id);
        }
        ImGui::PopID();
      };
      rows("ПОДНЯЛИ РУКУ", lists.raised);
      rows("ВЫСТУПАЮТ", lists.presenters);
      break;
    }
    case StageRole::presenter:
      text_line(app.muted ? "Вы на сцене. Включите микрофон, когда будете готовы." : "Вы на сцене", 14, COLOR_GREEN);
      if (themed_button("Вернуться в слушатели", theme_surface_color(), width))
        send_request(app, stage_self_request("leave", room_id));
      break;
    case StageRole::listener_may_ask: {
      auto place = std::find(lists.raised.begin(), lists.raised.end(), app.own_uid);
      if (place != lists.raised.end()) {
        // The position counts from 1: with raised = {7, 3, own}, place - begin is 2 and the user
        // sees number 3.
        text_line("Ваш номер в очереди · " + std::to_string(place - lists.raised.begin() + 1), 14, COLOR_GREEN);
        // Lowering the hand sends the same "leave" as stepping off the stage.
        if (themed_button("Опустить руку", theme_accent_strong_color(), width))
          send_request(app, stage_self_request("leave", room_id));
      } else {
        text_line("Вы слушатель. Если хотите выступить, поднимите руку.", 14, TEXT_MUTED);
        if (themed_button("Поднять руку", theme_accent_strong_color(), width))
          send_request(app, stage_self_request("ask", room_id));
      }
      break;
    }
    case StageRole::listener_only:
      text_line("Вам доступно только прослушивание", 14, TEXT_MUTED);
      break;
  }
  // Heads the participant rows that draw_call_people_dialog adds after this panel.
  section_caption("УЧАСТНИКИ");
}

void draw_call_people_dialog(AppState& app, const CallPainters& painters, float width) {
  const ModelRoom* room = app.model.room(app.call_room);
  if (room && room->stage) draw_stage_panel(app, painters, width);
  if (has_room_permission(app, app.call_room, PERM_SOUNDBOARD) &&
      themed_button("Панель звуков", theme_surface_color(), width)) {
    open_dialog(app, "soundboard", Json::object());
    // The "soundboard" dialog has just been requested in place of this one, so the rest is not
    // drawn in this frame.
    return;
  }
  if (app.call_room == 0) return;
  for (const ModelPerson& record : app.model.people()) {
    const std::int64_t id = record.id;
    const ModelPresence* presence = app.model.presence_of(id);
    if (!presence || presence->voice != app.call_room) continue;
    ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect row(at, ImVec2(at.x + width, at.y + ROW_HEIGHT));
    const RectClick click = sense_call_rect(row, ImGui::GetID("participant"));
    ImGui::Dummy(ImVec2(width, ROW_HEIGHT));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (click.hovered) draw->AddRectFilled(row.Min, row.Max, theme_surface_color(), 8);
    const float cy = row.GetCenter().y;
    if (painters.avatar) painters.avatar(app, draw, ImVec2(row.Min.x + 22, cy), id, 35, false);
    // The name starts 56 in and is cut 44 before the right edge, which keeps it clear of the share
    // icon: at width 300 it ends by 256 and the icon is placed at 274.
    paint_elided_text(draw, row.Min.x + 56, cy, shown_name(app, id), width - 100, 15, TEXT_BRIGHT, true);
    if (presence->share) paint_icon(draw, row.Max.x - 26, cy, "screen-share", 21, COLOR_GREEN);
    ImGui::PopID();
    // The click is handled after PopID, so returning from the middle of the loop leaves ImGui's ID
    // stack balanced.
    if (click.clicked) {
      open_person_card(app, id);
      return;
    }
  }
}
