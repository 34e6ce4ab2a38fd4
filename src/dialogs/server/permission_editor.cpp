/*
 * Edits two bit masks, granted and denied, as a grid with three choices per right. Each frame the
 * masks and the tab index are read from the dialog's JSON into locals, the tab row and the grid
 * rows change those locals, and the result is stored back at the end. Rows are built before the
 * clicks of the frame are handled, so the summary line already counts a click while the
 * highlighted choice moves on the next frame.
 */
#include "dialogs/server/permission_editor.h"

#include <string>

#include "imgui.h"
#include "imgui_internal.h"

#include "base/json_access.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float EDITOR_GAP = 6;
constexpr float HINT_SIZE = 13;
constexpr float TAB_SIZE = 13;
constexpr float LABEL_SIZE = 14;
constexpr float SUMMARY_SIZE = 12;
constexpr float CHOICE_MIN_WIDTH = 42;
constexpr float CHOICE_HEIGHT = 26;
constexpr float CHOICE_ROUNDING = 6;
constexpr float CHOICE_TEXT_SIZE = 13;
constexpr float CHOICE_GAP = 3;
constexpr ImU32 LABEL_DISABLED = COLOR_INACTIVE;

struct Choice {
  const char* text;
  const char* hover;
  int value;
  ImU32 fill;
};
constexpr Choice CHOICES[] = {
    {"Да", "Разрешить", 1, PERMISSION_ALLOW_FILL},
    {"—", "Наследовать", 0, PERMISSION_INHERIT_FILL},
    {"Нет", "Запретить", -1, PERMISSION_DENY_FILL},
};

// A mask that cannot be read counts as 0, so a dialog without stored masks starts with no bit
// granted or denied.
Permissions read_mask(const nlohmann::json& data, const char* key) { return read_permissions(data, key).value_or(0); }

// One choice of a row: true when clicked.
bool draw_permission_choice(const Choice& choice, int current, bool enabled) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 text = measure_text(FontFamily::regular, CHOICE_TEXT_SIZE, choice.text);
  // The text gets 16 pixels of padding, but the choice is at least 42 wide: a 20 pixel text gives
  // 42, a 40 pixel one gives 56.
  const ImVec2 size(std::max(CHOICE_MIN_WIDTH, text.x + 16), CHOICE_HEIGHT);
  // The hover text serves as the ID, as it differs between the choices; the caller's PushID keeps
  // the rows apart.
  const ImGuiID id = window->GetID(choice.hover);
  const ImRect rect(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = false;
  // The space is already reserved by ItemSize, so a choice scrolled out of view keeps its place
  // but is neither painted nor clickable.
  if (ImGui::ItemAdd(rect, id)) {
    bool hovered = false, held = false;
    clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held);
    const bool selected = choice.value == current;
    ImDrawList* draw = window->DrawList;
    // GetColorU32 applies the style alpha, which BeginDisabled lowers; that is what dims a locked
    // choice.
    draw->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(selected ? choice.fill : theme_surface_color()),
                        CHOICE_ROUNDING);
    draw_text(draw, FontFamily::regular, CHOICE_TEXT_SIZE,
              ImVec2(rect.GetCenter().x - text.x / 2, rect.GetCenter().y - text.y / 2),
              ImGui::GetColorU32(selected ? TEXT_BRIGHT : TEXT_MUTED), choice.text);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", choice.hover);
  }
  if (!enabled) ImGui::EndDisabled();
  return clicked && enabled;
}

void draw_permission_row(const PermissionGridRow& row, Permissions& grant, Permissions& deny) {
  ImGui::PushID(static_cast<int>(row.bit & 0x7FFFFFFF));
  const float width = ImGui::GetContentRegionAvail().x;
  float choices = 0;
  // The group's width has to be known before it is drawn, so this repeats the width formula of
  // draw_permission_choice. Change both together. Three minimal choices give 3 * 42 + 2 * 3 = 132.
  for (const Choice& c : CHOICES)
    choices += std::max(CHOICE_MIN_WIDTH, measure_text(FontFamily::regular, CHOICE_TEXT_SIZE, c.text).x + 16);
  choices += CHOICE_GAP * 2;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 text = measure_text(FontFamily::regular, LABEL_SIZE, row.label);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, LABEL_SIZE,
            ImVec2(start.x, start.y + (CHOICE_HEIGHT - text.y) / 2), row.enabled ? TEXT_NORMAL : LABEL_DISABLED,
            row.label);
  // The choices keep one group at the right of the label.
  ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(width - choices, text.x + 8), start.y));
  // SameLine takes its gap from ItemSpacing, so this must match the gap counted in the width
  // above.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(CHOICE_GAP, ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < std::size(CHOICES); ++i) {
    if (i > 0) ImGui::SameLine();
    if (draw_permission_choice(CHOICES[i], row.value, row.enabled))
      apply_permission_choice(grant, deny, row.bit, CHOICES[i].value);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void separator_with_gap() {
  add_space(EDITOR_GAP);
  ImGui::Separator();
  add_space(EDITOR_GAP);
}
}  // namespace

void draw_permission_tabs(PermissionMode mode, std::int64_t& tab) {
  const int count = permission_tab_count(mode);
  for (int i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string_view text = PERMISSION_TAB_LABELS[static_cast<std::size_t>(i)];
    const ImVec2 size = measure_text(FontFamily::bold, TAB_SIZE, text);
    ImGui::PushID(i);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The index is changed before the text is painted, so a clicked tab turns bright in the same
    // frame.
    if (ImGui::InvisibleButton("tab", ImVec2(size.x + 12, size.y + 8))) tab = i;
    draw_text(ImGui::GetWindowDrawList(), FontFamily::bold, TAB_SIZE, ImVec2(at.x + 6, at.y + 4),
              tab == i ? TEXT_BRIGHT : TEXT_MUTED, text);
    ImGui::PopID();
  }
}

void draw_permission_editor(nlohmann::json& data, Permissions enable, PermissionMode mode) {
  Permissions grant = read_mask(data, "grant_mask");
  Permissions deny = read_mask(data, "deny_mask");
  add_space(EDITOR_GAP);
  label(
      sized_text("Черта оставляет право без изменений. При конфликте ролей действует запрет.", HINT_SIZE, TEXT_MUTED));
  std::int64_t tab = json_i64(data, "tab");
  draw_permission_tabs(mode, tab);
  separator_with_gap();
  ImGui::PushID(mode == PermissionMode::room ? "room-rights" : "role-rights");
  // The rows are computed once from the masks as they stand here; clicks in the loop change the
  // masks, not the rows being walked.
  for (const PermissionGridRow& row : permission_grid(grant, deny, enable, mode, static_cast<int>(tab)))
    draw_permission_row(row, grant, deny);
  ImGui::PopID();
  separator_with_gap();
  const PermissionSummary summary = summarize_permissions(grant, deny, mode);
  label(sized_text("Разрешено " + std::to_string(summary.granted) + "   ·   запрещено " +
                       std::to_string(summary.denied) + "   ·   по умолчанию " + std::to_string(summary.inherited),
                   SUMMARY_SIZE, TEXT_MUTED));
  // Indexing by key throws on JSON values such as arrays or strings, so anything but an object is
  // replaced before the writes.
  if (!data.is_object()) data = nlohmann::json::object();
  data["tab"] = tab;
  data["grant_mask"] = static_cast<std::int64_t>(grant);
  data["deny_mask"] = static_cast<std::int64_t>(deny);
}
