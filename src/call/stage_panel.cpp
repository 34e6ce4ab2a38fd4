#include "call/stage_panel.h"

#include <algorithm>

#include "base/json_access.h"
#include "base/presence_hand.h"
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

bool presenter_flag(const Json& person) { return json_bool_or(person, "presenter", false); }

void text_line(std::string_view text, float size, ImU32 color, bool bold = false) {
  label(bold ? bold_text(text, size, color) : sized_text(std::string(text), size, color));
}
}  // namespace

StageRole stage_role(const AppState& app) {
  if (has_room_permission(app, app.call_room, PERM_MODERATE_VOICE)) return StageRole::moderator;
  if (presenter_flag(find_by_id(app.presence, "people", app.own_uid))) return StageRole::presenter;
  const Json& room = find_by_id(app.server_state, "rooms", app.call_room);
  if (auto perms = json_as_i64(json_at(room, "perms")); perms && (*perms & PERM_SPEAK) != 0)
    return StageRole::listener_may_ask;
  return StageRole::listener_only;
}

StageLists stage_lists(const Json& people, std::int64_t room) {
  std::vector<const Json*> in_room;
  if (people.is_array())
    for (const Json& person : people)
      if (room != 0 && json_i64(person, "voice") == room) in_room.push_back(&person);
  std::stable_sort(in_room.begin(), in_room.end(),
                   [](const Json* a, const Json* b) { return presence_hand_order(*a) < presence_hand_order(*b); });
  StageLists lists;
  for (const Json* person : in_room) {
    if (presence_hand_raised(*person)) lists.raised.push_back(json_i64(*person, "id"));
    if (presenter_flag(*person)) lists.presenters.push_back(json_i64(*person, "id"));
  }
  return lists;
}

void draw_stage_hand_row(AppState& app, const CallPainters& painters, std::int64_t user, const Json& profile,
                         bool presenter, std::int64_t room) {
  ImGui::PushID(static_cast<int>(user ^ (user >> 32)));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(32, 34));
  if (painters.avatar) painters.avatar(app, ImGui::GetWindowDrawList(), ImVec2(at.x + 16, at.y + 17), user, 28, false);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text_line(ellipsize(json_text(profile, "name"), 15), 14, TEXT_NORMAL);
  ImGui::SameLine();
  if (presenter) {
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
  const Json& room = find_by_id(app.server_state, "rooms", room_id);
  section_caption("СЦЕНА");
  text_line(json_text(room, "name"), 20, TEXT_BRIGHT, true);
  if (std::string topic = json_text(room, "topic"); !topic.empty()) text_line(topic, 14, TEXT_NORMAL);
  const StageLists lists = stage_lists(json_at(app.presence, "people"), room_id);
  switch (stage_role(app)) {
    case StageRole::moderator: {
      text_line("Вы ведущий. Участники могут попросить слово и выйти на сцену с вашего разрешения.", 14, TEXT_MUTED);
      auto rows = [&](const char* heading, const std::vector<std::int64_t>& ids) {
        if (ids.empty()) return;
        section_caption(heading);
        ImGui::PushID(heading);
        for (std::int64_t id : ids) {
          draw_stage_hand_row(app, painters, id, space_profile(app, id, app.current_space),
                              presenter_flag(find_by_id(app.presence, "people", id)), room_id);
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
        text_line("Ваш номер в очереди · " + std::to_string(place - lists.raised.begin() + 1), 14, COLOR_GREEN);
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
  section_caption("УЧАСТНИКИ");
}

void draw_call_people_dialog(AppState& app, const CallPainters& painters, float width) {
  const Json& room = find_by_id(app.server_state, "rooms", app.call_room);
  if (json_i64(room, "stage") == 1) draw_stage_panel(app, painters, width);
  if (has_room_permission(app, app.call_room, PERM_SOUNDBOARD) &&
      themed_button("Панель звуков", theme_surface_color(), width)) {
    open_dialog(app, "soundboard", Json::object());
    return;
  }
  const Json& people = json_at(app.server_state, "people");
  if (app.call_room == 0 || !people.is_array()) return;
  for (const Json& record : people) {
    const std::int64_t id = json_i64(record, "id");
    const Json& presence = find_by_id(app.presence, "people", id);
    if (presence.is_null() || json_i64(presence, "voice") != app.call_room) continue;
    ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect row(at, ImVec2(at.x + width, at.y + ROW_HEIGHT));
    const RectClick click = sense_call_rect(row, ImGui::GetID("participant"));
    ImGui::Dummy(ImVec2(width, ROW_HEIGHT));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (click.hovered) draw->AddRectFilled(row.Min, row.Max, theme_surface_color(), 8);
    const float cy = row.GetCenter().y;
    if (painters.avatar) painters.avatar(app, draw, ImVec2(row.Min.x + 22, cy), id, 35, false);
    const Json profile = space_profile(app, id, app.current_space);
    paint_elided_text(draw, row.Min.x + 56, cy, json_text(profile, "name"), width - 100, 15, TEXT_BRIGHT, true);
    if (json_bool_or(presence, "share", false)) paint_icon(draw, row.Max.x - 26, cy, "screen-share", 21, COLOR_GREEN);
    ImGui::PopID();
    if (click.clicked) {
      if (id == app.own_uid) open_dialog(app, "profile", record);
      else open_dialog(app, "user", profile);
      return;
    }
  }
}
