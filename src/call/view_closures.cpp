/*
 * Keeps the set of extra streams through a menu of check boxes and draws the pop-out viewer's
 * buttons. The menu asks stream_choice_enabled for each row and passes a change to
 * choose_extra_stream, which edits app.watched_extras and then calls the watch hook. The header
 * buttons act on nothing themselves; they only raise flags for the caller.
 */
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
  // A chosen extra stays enabled at the limit, or three chosen streams could never be unticked.
  return is_extra(app, id) || app.watched_extras.size() < MAX_EXTRA_STREAMS;
}

void choose_extra_stream(AppState& app, std::int64_t id, bool chosen) {
  // Checks neither the limit nor duplicates; it relies on the menu disabling rows that may not
  // change.
  if (chosen) app.watched_extras.push_back(id);
  else std::erase(app.watched_extras, id);
  app.controls.call->watch_stream(app);
}

void draw_stream_choice_menu(AppState& app, const std::vector<std::int64_t>& sharers) {
  label(sized_text("Звук только у основного эфира", 13, TEXT_MUTED));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6));
  for (std::int64_t id : sharers) {
    const ModelLook* look = app.model.look(id, app.current_space);
    std::string name = ellipsize(look ? std::string_view(look->name) : std::string_view(), 22);
    if (id == app.watched_user) name += " · основной";
    bool chosen = id == app.watched_user || is_extra(app, id);
    // Two sharers may show the same name, so the check box ID comes from the user id.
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
    // Continues the row the caller has begun.
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    return icon_button(ImRect(at, ImVec2(at.x + size, at.y + size)), icon, tip, color);
  };
  // Flags are only ever set, so the caller must pass them in cleared.
  if (button("maximize", "Во весь экран · F11", TEXT_BRIGHT)) requests.full_screen = true;
  if (button("panel-top", "В чат", TEXT_BRIGHT)) requests.back_to_chat = true;
  if (button("x", "Закрыть", COLOR_RED)) requests.close = true;
}
