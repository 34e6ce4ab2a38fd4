/*
 * Draws a row of equal-width options by hand and reports which one was clicked in this frame. The
 * row itself is a passive item that reserves the space, and each option is then registered as a
 * button inside it. The selection belongs to the caller: a click changes nothing here until the
 * caller passes the new index in a later call.
 */
#include "ui/segmented_choice.h"

#include <cstdint>

#include "imgui_internal.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float SEGMENTED_HEIGHT = 40.0f;
constexpr float SEGMENTED_ROUNDING = 11.0f;
constexpr float OPTION_INSET = 3.0f;
// Height and inset add up to the control: 3 + 34 + 3 = 40.
constexpr float OPTION_HEIGHT = 34.0f;
constexpr float OPTION_ROUNDING = 9.0f;
constexpr float OPTION_LABEL_SIZE = 13.5f;
constexpr std::uint8_t OPTION_STROKE_ALPHA = 140;
}  // namespace

SegmentedClick segmented_choice(std::span<const std::string> labels, std::size_t selected) {
  SegmentedClick result;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems || labels.empty()) return result;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, SEGMENTED_HEIGHT);
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  const ImGuiID row_id = window->GetID("segmented");
  if (!ImGui::ItemAdd(row, 0)) return result;
  ImDrawList* dl = window->DrawList;
  dl->AddRectFilled(row.Min, row.Max, theme_background_color(), SEGMENTED_ROUNDING);
  // The inset comes off both ends once, with no gap between options: 306 px and three labels give
  // (306 - 6) / 3 = 100 each. The early return for an empty list keeps the divisor above zero.
  const float option_w = (size.x - 2 * OPTION_INSET) / static_cast<float>(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The index is hashed in along with the label, so two options with the same text stay separate
    // buttons.
    ImGuiID id = ImHashStr(labels[i].c_str(), labels[i].size(), ImHashData(&i, sizeof i, row_id));
    const float left = row.Min.x + OPTION_INSET + option_w * static_cast<float>(i);
    const ImRect option(ImVec2(left, row.Min.y + OPTION_INSET),
                        ImVec2(left + option_w, row.Min.y + OPTION_INSET + OPTION_HEIGHT));
    if (!ImGui::ItemAdd(option, id)) continue;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(option, id, &hovered, &held)) {
      result.clicked = true;
      result.index = i;
    }
    const bool is_selected = i == selected;
    if (is_selected) {
      dl->AddRectFilled(option.Min, option.Max, theme_color(ThemeRole::selected), OPTION_ROUNDING);
      dl->AddRect(option.Min, option.Max, with_alpha(theme_accent_color(), OPTION_STROKE_ALPHA), OPTION_ROUNDING, 0,
                  1.0f);
    } else if (hovered || keyboard_focused(id)) {
      dl->AddRectFilled(option.Min, option.Max, theme_color(ThemeRole::hover), OPTION_ROUNDING);
    }
    // A label wider than its option is cut at the option's edge instead of running into its
    // neighbour.
    ImGui::PushClipRect(option.Min, option.Max, true);
    paint_bold_text(dl, option.GetCenter().x, option.GetCenter().y, labels[i], OPTION_LABEL_SIZE,
                    is_selected ? TEXT_BRIGHT : TEXT_MUTED);
    ImGui::PopClipRect();
  }
  return result;
}
