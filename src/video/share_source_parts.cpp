/*
 * Draws the pieces of the share dialog's source column in immediate mode: a call lays out its
 * widgets and applies this frame's clicks at once. Results leave through the reference parameters,
 * the returned flag and app.dialog_data, whose keys "crop", "draft_crop" and "drawing" carry the
 * crop state. The crop flow runs from draw_crop_controls, which only reports the wish to draw, to
 * draw_crop_toolbar, which turns the draft into the crop and ends the drawing mode.
 */
#include "video/share_source_parts.h"

#include "base/json_access.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "state/app_state.h"
#include "state/texture_rules.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "video/screen_session.h"
#include "video/share_dialog_logic.h"

namespace {
constexpr float ROW_HEIGHT = 40, ROW_HEIGHT_COMPACT = 36;
constexpr float ROW_ROUNDING = 9;
constexpr float ROW_ICON_SIZE = 18, ROW_ICON_X = 21;
// The name gets the row width less 79: 42 before it and 37 after it, which keeps it off the check
// mark. In a row of 300 it runs from 42 to 263 at most, and the mark sits at 282.
constexpr float ROW_NAME_X = 42, ROW_NAME_RESERVE = 79, ROW_NAME_SIZE = 14;
constexpr float CHECK_SIZE = 17, CHECK_FROM_RIGHT = 18;
constexpr float LIST_WIDTH_LOSS = 9, LIST_ROW_GAP = 4;
// 44 is the button's 29 plus a gap of 15 between it and the tabs.
constexpr float REFRESH_SIZE = 29, TABS_WIDTH_LOSS = 44;
constexpr float CROP_SIZE_TEXT = 13;

const char* kind_icon(int kind) { return kind == 0 ? "monitor" : kind == 1 ? "app-window" : "camera"; }

void end_drawing(AppState& app) {
  app.dialog_data["drawing"] = false;
  drop_preview_texture(app);
}
}  // namespace

void draw_share_source_list(float width, const std::vector<std::shared_ptr<ShareSource>>& sources, int kind,
                            bool camera_only, bool compact, std::int64_t& selected) {
  // Null entries and other kinds do not count, so a filled list can still show the empty text.
  // This return comes before any push, so nothing is left to pop.
  bool any = false;
  for (const auto& s : sources) any |= s && s->kind == kind;
  if (!any) {
    label(sized_text(camera_only ? "Нет доступных камер. Подключите устройство и обновите список."
                                 : "Нет доступных источников. Откройте нужное окно и обновите список.",
                     14, TEXT_MUTED));
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, LIST_ROW_GAP));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - LIST_WIDTH_LOSS);
  // ImGui asserts on an invisible button of zero size, hence the floor of 1.
  const float row_w = std::max(width - LIST_WIDTH_LOSS, 1.0f);
  const float row_h = compact ? ROW_HEIGHT_COMPACT : ROW_HEIGHT;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const ShareSource* source = sources[i].get();
    if (!source || source->kind != kind) continue;
    // The index in the whole list is the ID, so rows may share the label "row" and sources may
    // share a name.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(row_w, row_h));
    const bool hovered = ImGui::IsItemHovered();
    const bool is_selected = selected == static_cast<std::int64_t>(i);
    const ImRect row(at, ImVec2(at.x + row_w, at.y + row_h));
    if (is_selected) dl->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::selected), ROW_ROUNDING);
    else if (hovered) dl->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::hover), ROW_ROUNDING);
    const float cy = row.GetCenter().y;
    paint_icon(dl, row.Min.x + ROW_ICON_X, cy, kind_icon(kind), ROW_ICON_SIZE,
               is_selected ? theme_accent_color() : TEXT_MUTED);
    paint_elided_text(dl, row.Min.x + ROW_NAME_X, cy, source->name, row_w - ROW_NAME_RESERVE, ROW_NAME_SIZE,
                      is_selected ? TEXT_BRIGHT : TEXT_NORMAL, is_selected);
    if (is_selected) paint_icon(dl, row.Max.x - CHECK_FROM_RIGHT, cy, "circle-check", CHECK_SIZE, theme_accent_color());
    // The name goes through "%s" because a percent sign in it would otherwise be read as a format.
    if (hovered) ImGui::SetTooltip("%s", source->name.c_str());
    // The click lands after this row was painted, so its mark appears in the next frame.
    if (clicked) selected = static_cast<std::int64_t>(i);
    ImGui::PopID();
  }
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

void draw_refresh_sources_button(AppState& app, float width, const std::function<void(float)>& draw_tabs,
                                 bool& refreshed) {
  // Taken before the tabs move the cursor; the button is placed from here.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The group makes the tabs one item, whose height is read below to centre the button: a row of
  // 40 puts it 5.5 down, a row under 29 leaves it at the top.
  ImGui::BeginGroup();
  draw_tabs(std::max(width - TABS_WIDTH_LOSS, 1.0f));
  ImGui::EndGroup();
  const float row_h = ImGui::GetItemRectSize().y;
  const float x = start.x + width - REFRESH_SIZE;
  const float y = start.y + std::max(0.0f, (row_h - REFRESH_SIZE) * 0.5f);
  if (icon_button(ImRect(ImVec2(x, y), ImVec2(x + REFRESH_SIZE, y + REFRESH_SIZE)), "refresh-cw", "Обновить список",
                  TEXT_MUTED)) {
    app.controls.share->list_capture_sources(app);
    // Only set, never cleared here: the caller resets it.
    refreshed = true;
  }
}

bool draw_crop_controls(AppState& app, bool cropped, const CropRect& crop) {
  const bool asked = ImGui::Button(cropped ? "Изменить область" : "Выбрать область мышью");
  if (!cropped) return asked;
  ImGui::SameLine();
  {
    FontScope font(FontFamily::regular, CROP_SIZE_TEXT);
    // Lowers the text to the baseline of the framed buttons beside it; it has to come before the
    // text.
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, color_vec4(COLOR_GREEN));
    ImGui::TextUnformatted(crop_size_text(crop).c_str());
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
  if (ImGui::Button("Сброс")) {
    drop_preview_texture(app);
    // The key stays with a null value.
    app.dialog_data["crop"] = nullptr;
  }
  return asked;
}

void draw_crop_toolbar(AppState& app, float width, bool usable, bool picture_shown) {
  bool done = false;
  // The two buttons take 97% of the width; at 400 that is 128 and 260, with 12 left for the
  // spacing between them.
  if (themed_button("Отмена", theme_surface_color(), width * 0.32f)) done = true;
  ImGui::SameLine();
  ImGui::BeginDisabled(!usable);
  if (themed_button("Использовать эту область", theme_accent_strong_color(), width * 0.65f)) {
    nlohmann::json draft = json_at(app.dialog_data, "draft_crop");
    // Cancelling skips this, so an earlier crop survives a cancelled drawing.
    app.dialog_data["crop"] = draft;
    done = true;
  }
  ImGui::EndDisabled();
  // Runs after both buttons are laid out and EndDisabled has closed its scope.
  if (done || (!app.capture_preview && !picture_shown)) end_drawing(app);
}
