#include "call/view_closures.h"

#include <algorithm>

#include "base/json_access.h"
#include "state/actions.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
bool is_extra(const AppState& app, std::int64_t id) {
  return std::find(app.watched_extras.begin(), app.watched_extras.end(), id) != app.watched_extras.end();
}
}  // namespace

bool stream_choice_enabled(const AppState& app, std::int64_t id) {
  if (id == app.watched_user) return false;
  return is_extra(app, id) || app.watched_extras.size() < MAX_EXTRA_STREAMS;
}

void choose_extra_stream(AppState& app, std::int64_t id, bool chosen) {
  if (chosen) app.watched_extras.push_back(id);
  else std::erase(app.watched_extras, id);
  app.services.watch_stream(app);
}

void draw_stream_choice_menu(AppState& app, const std::vector<std::int64_t>& sharers) {
  label(sized_text("Звук только у основного эфира", 13, TEXT_MUTED));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6));
  for (std::int64_t id : sharers) {
    std::string name = ellipsize(json_text(space_profile(app, id, app.current_space), "name"), 22);
    if (id == app.watched_user) name += " · основной";
    bool chosen = id == app.watched_user || is_extra(app, id);
    ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
    ImGui::BeginDisabled(!stream_choice_enabled(app, id));
    if (ImGui::Checkbox(name.c_str(), &chosen)) choose_extra_stream(app, id, chosen);
    ImGui::EndDisabled();
    ImGui::PopID();
  }
}

void video_panel_header(AppState&, VideoPanelRequests& requests) {
  const float size = 29;
  auto button = [&](const char* icon, const char* tip, ImU32 color) {
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    return icon_button(ImRect(at, ImVec2(at.x + size, at.y + size)), icon, tip, color);
  };
  if (button("maximize", "Во весь экран · F11", TEXT_BRIGHT)) requests.full_screen = true;
  if (button("panel-top", "В чат", TEXT_BRIGHT)) requests.back_to_chat = true;
  if (button("x", "Закрыть", COLOR_RED)) requests.close = true;
}

std::vector<std::pair<std::int64_t, std::string>> chat_labels(const AppState& app, const Json& spaces) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (!spaces.is_array()) return out;
  for (const Json& space : spaces) {
    const std::int64_t other = json_i64(space, "other");
    std::string text = other >= 1 ? "@" + json_text(space_profile(app, other, 0), "name") : json_text(space, "name");
    out.emplace_back(json_i64(space, "id"), std::move(text));
  }
  return out;
}

std::vector<std::string> names_of_ids(const AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (std::int64_t id : ids) out.push_back(json_text(space_profile(app, id, app.current_space), "name"));
  return out;
}

bool find_game_entry_by_exe(const Json& games, std::string_view exe) {
  if (!games.is_array()) return false;
  for (const Json& entry : games) {
    const Json& value = json_at(entry, "exe");
    if (value.is_string() ? value.get_ref<const std::string&>() == exe : exe.empty()) return true;
  }
  return false;
}

void draw_voice_room_entries(const Json& server_state, std::int64_t space, std::int64_t& chosen,
                             const std::function<bool(const Json& room, std::int64_t space)>& joinable) {
  const Json& rooms = json_at(server_state, "rooms");
  if (!rooms.is_array()) return;
  for (const Json& room : rooms) {
    if (!joinable || !joinable(room, space)) continue;
    const std::int64_t id = json_i64(room, "id");
    ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
    if (ImGui::Selectable(json_text(room, "name").c_str(), id == chosen)) chosen = id;
    ImGui::PopID();
  }
}
