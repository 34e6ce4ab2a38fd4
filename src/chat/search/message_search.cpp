#include "chat/search/message_search.h"

#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_stdlib.h"

#include "state/actions.h"
#include "chat/search/search_query.h"
#include "chat/search/search_result_card.h"
#include "net/protocol.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float FIELD_TEXT_SIZE = 16.0f;
constexpr float FIELD_MARGIN = 10.0f;
constexpr const char* SEARCH_HINT = "Фраза, имя файла или фильтры";
constexpr const char* SWITCHER_HINT = "Сервер, канал или собеседник";
constexpr const char* QUERY_LANGUAGE_HINT =
    "Можно сочетать фильтры   от:@логин   в:#канал   до:2026-12-01   с:2026-11-01   есть:голос. Даты по UTC.";
}  // namespace

namespace {
// Makes the text field `id` take the keyboard from the next frame on.
void take_keyboard(ImGuiID id) {
  ImGui::ActivateItemByID(id);
  GImGui->NavNextActivateFlags |= ImGuiActivateFlags_PreferInput;
}
}  // namespace

bool selectable_chip(std::string_view label, bool selected) {
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 5));
  ImGui::PushStyleColor(ImGuiCol_Button, selected ? theme_color(ThemeRole::selected) : theme_surface_color());
  ImGui::PushStyleColor(ImGuiCol_Text, selected ? TEXT_BRIGHT : TEXT_NORMAL);
  std::string id(label);
  bool clicked = ImGui::Button(id.c_str());
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  return clicked;
}

bool draw_search_field(AppState& app, bool switcher) {
  Json& data = app.dialog_data;
  if (!data.is_object()) data = Json::object();
  bool enter = false;
  {
    FontScope font(FontFamily::bold, FIELD_TEXT_SIZE);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(FIELD_MARGIN, FIELD_MARGIN));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme_background_color());
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The field takes the keyboard when the dialog opens; the switcher's field
    // takes it back whenever nothing else is being used, so a click on a row
    // or a star still lands there and typing goes on in the field. The field
    // is activated as a Tab key landing on it would activate it, which takes
    // effect in the next frame: a focus request by tabbing would count from
    // the field while it is becoming active and land on the item after it.
    bool first = !json_bool_or(data, "focused", false);
    bool idle = !ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // Enter is taken from the field's own answer: the field leaves the keyboard
    // in the frame it sees the key, and its deactivation may be reported only
    // in the next one, when the key no longer counts as pressed.
    const std::string before = app.dialog_texts[0];
    const bool entered = ImGui::InputTextWithHint("##query", switcher ? SWITCHER_HINT : SEARCH_HINT,
                                                  &app.dialog_texts[0], ImGuiInputTextFlags_EnterReturnsTrue);
    const bool changed = app.dialog_texts[0] != before;
    const ImGuiID field = ImGui::GetItemID();
    const bool active = ImGui::IsItemActive();
    if (first && active) data["focused"] = true;
    if (!active && (first || (switcher && idle))) take_keyboard(field);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (changed) {
      data["index"] = 0;
      data["request"] = nullptr;
    }
    if (entered) {
      take_keyboard(field);
      enter = true;
    }
  }
  return enter;
}

void draw_search_scope(bool all, Json& data, bool& run) {
  if (selectable_chip("В этом канале", !all)) {
    data["all"] = false;
    run = true;
  }
  ImGui::SameLine();
  if (selectable_chip("На всём сервере", all)) {
    data["all"] = true;
    run = true;
  }
}

void draw_search_filters(Json& data, std::string& query, bool& run) {
  float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  bool first = true;
  for (const auto& chip : SEARCH_FILTER_CHIPS) {
    if (!first) {
      // Wrap the row when the next chip would not fit.
      float next =
          ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(chip.label).x + 20.0f;
      if (next < right) ImGui::SameLine();
    }
    first = false;
    if (selectable_chip(chip.label, query_has_token(query, chip.token))) {
      query = toggle_query_token(query, chip.token);
      run = true;
      if (query.empty()) {
        data["list"] = nullptr;
        data["request"] = nullptr;
      }
    }
  }
}

void search_messages(AppState& app, std::int64_t before) {
  std::string q = trim_unicode_space(app.dialog_texts[0]);
  if (q.empty()) return;
  Json& data = app.dialog_data;
  data["request"] = q;
  if (before == 0) data["list"] = nullptr;
  send_request(app, find_posts_request(app.current_room, json_bool_or(data, "all", false), q, before));
}

void draw_message_search(AppState& app, float width) {
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  bool run = draw_search_field(app, false);
  const Json& space = find_by_id(app.server_state, "spaces", app.current_space);
  if (json_i64(space, "other") == 0)
    draw_search_scope(json_bool_or(app.dialog_data, "all", false), app.dialog_data, run);
  draw_search_filters(app.dialog_data, app.dialog_texts[0], run);
  label(sized_text(QUERY_LANGUAGE_HINT, 12.0f, TEXT_MUTED));
  if (themed_button("Найти", theme_accent_strong_color(), width) || run) search_messages(app, 0);

  const Json& data = app.dialog_data;
  const Json& list = json_at(data, "list");
  const Json& request = json_at(data, "request");
  if (!list.is_array() || !request.is_string() ||
      request.get_ref<const std::string&>() != trim_unicode_space(app.dialog_texts[0]))
    return;
  Json results = list;  // drawing a row may open another room and change the data
  if (results.empty()) {
    label(sized_text("Ничего не найдено", 14.0f, TEXT_MUTED));
    return;
  }
  const Json& blocked = json_at(app.server_state, "blocked");
  for (const Json& result : results) {
    std::int64_t rid = json_i64(result, "rid");
    const Json& room = find_by_id(app.server_state, "rooms", rid);
    if (room.is_null()) continue;
    if (blocked.is_array() && std::find(blocked.begin(), blocked.end(), json_at(result, "uid")) != blocked.end())
      continue;
    ImGui::PushID(static_cast<int>(json_i64(result, "id")));
    draw_search_result_card(width, result, room, app, rid);
    ImGui::PopID();
    if (app.dialog_kind != "find") return;  // the card moved to the message
  }
  if (json_bool_or(app.dialog_data, "more", false) && themed_button("Показать ещё", theme_surface_color(), width))
    search_messages(app, json_i64(results.back(), "id"));
}
