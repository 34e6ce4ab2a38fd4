/*
 * Places small widgets by moving the toolkit's cursor, submitting an item there and painting over
 * it. The centred variants shift the cursor within the current line, while the rectangle functions
 * set it to a position in the window. sense_rect puts the cursor back afterwards, but
 * begin_child_on_rect leaves it moved.
 */
#include "ui/layout_widgets.h"

#include <algorithm>
#include <string>

#include "ui/theme.h"

namespace {
constexpr float LINK_TEXT_SIZE = 14;

// Draws the link's text on an item already submitted at `min` of `size`.
void paint_link(ImVec2 min, ImVec2 size, std::string_view text, bool hovered) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 color = hovered ? TEXT_BRIGHT : theme_accent_color();
  draw_text(draw, FontFamily::regular, LINK_TEXT_SIZE, min, color, text);
  if (hovered) draw->AddLine(ImVec2(min.x, min.y + size.y), ImVec2(min.x + size.x, min.y + size.y), color, 1);
}
}  // namespace

void centered_label(FontFamily family, float size, ImU32 color, std::string_view text) {
  const ImVec2 extent = measure_text(family, size, text);
  const float width = ImGui::GetContentRegionAvail().x;
  // Text wider than the room starts at the left edge instead of moving out of it: in 200 px, a
  // text of 80 shifts by 60 and one of 260 by 0.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - extent.x) / 2));
  // Read before Dummy, which moves the cursor on to the next line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(extent);
  draw_text(ImGui::GetWindowDrawList(), family, size, at, color, text);
}

float text_link_width(std::string_view text) { return measure_text(FontFamily::regular, LINK_TEXT_SIZE, text).x; }

bool text_link(std::string_view text) {
  const ImVec2 size = measure_text(FontFamily::regular, LINK_TEXT_SIZE, text);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string id(text);
  // The toolkit does not accept a button without width or height, hence the floor of 1 px. The
  // text is also the identity, so two links with the same text need different ID scopes.
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  paint_link(at, size, text, hovered);
  return clicked;
}

bool centered_text_link(std::string_view text) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - text_link_width(text)) / 2));
  return text_link(text);
}

RectSense sense_rect(const char* id, ImVec2 min, ImVec2 max, const char* tooltip) {
  RectSense sense;
  const ImVec2 saved = ImGui::GetCursorPos();
  ImGui::SetCursorPos(min);
  const bool pressed =
      ImGui::InvisibleButton(id, max - min, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // The button reports a press from either mouse button without telling which. It fires on
  // release, so the button released in this frame is the one.
  sense.clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  sense.secondary_clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  sense.hovered = ImGui::IsItemHovered();
  if (tooltip && sense.hovered) ImGui::SetTooltip("%s", tooltip);
  ImGui::SetCursorPos(saved);
  return sense;
}

bool begin_child_on_rect(const char* id, ImVec2 min, ImVec2 max, bool scroll) {
  ImGui::SetCursorPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground;
  if (!scroll) flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const bool visible = ImGui::BeginChild(id, max - min, false, flags);
  // The padding is needed only while the child opens. Popping it here gives tooltips and popups
  // opened inside the child their usual padding.
  ImGui::PopStyleVar();
  return visible;
}
