/*
 * Paints the banded background and reports what the pointer does over a rectangle. Both work on
 * rectangles the caller has already placed and keep nothing between frames.
 */
#include "call/call_painting.h"

#include <algorithm>

#include "call/call_layout.h"

namespace {
constexpr float BAND_ROUNDING = 12;
constexpr float BAND_OVERLAP = 0.9f;

Rgb8 to_rgb(ImU32 c) {
  return {static_cast<int>((c >> IM_COL32_R_SHIFT) & 0xFF), static_cast<int>((c >> IM_COL32_G_SHIFT) & 0xFF),
          static_cast<int>((c >> IM_COL32_B_SHIFT) & 0xFF)};
}
// Always opaque; the alpha of the source colours was dropped in to_rgb.
ImU32 to_color(Rgb8 c) { return IM_COL32(c.r, c.g, c.b, 255); }
}  // namespace

void paint_band_gradient(ImDrawList* draw, const ImRect& rect, ImU32 a, ImU32 b) {
  const Rgb8 start = band_start_color(to_rgb(a), to_rgb(b));
  const Rgb8 end = band_end_color(to_rgb(a), to_rgb(b));
  // Lies under the bands in the start colour. Each band then draws the whole rounded rectangle
  // again, clipped to its slice, so the corners stay round.
  draw->AddRectFilled(rect.Min, rect.Max, to_color(start), BAND_ROUNDING);
  const float H = rect.GetHeight();
  const ImVec4 clip = draw->_ClipRectStack.empty() ? ImVec4(rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y)
                                                   : draw->_ClipRectStack.back();
  for (int i = 0; i < BAND_COUNT; ++i) {
    const float top = rect.Min.y + static_cast<float>(i) * H / BAND_COUNT;
    ImVec2 lo(std::max(rect.Min.x, clip.x), std::max(top, clip.y));
    // Bands overlap by 0.9 px to hide seams: at height 240, band 3 runs from 30 to 40.9.
    ImVec2 hi(std::min(rect.Max.x, clip.z), std::min(top + H / BAND_COUNT + BAND_OVERLAP, clip.w));
    if (hi.x <= lo.x || hi.y <= lo.y) continue;
    // The false replaces the current clip instead of intersecting with it, which is why lo and hi
    // were cut to it by hand.
    draw->PushClipRect(lo, hi, false);
    draw->AddRectFilled(rect.Min, rect.Max, to_color(band_color(start, end, i)), BAND_ROUNDING);
    draw->PopClipRect();
  }
}

RectClick sense_call_rect(const ImRect& rect, ImGuiID id) {
  RectClick out;
  if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0) return out;
  if (!ImGui::ItemAdd(rect, id)) return out;
  bool held = false;
  // Handles only the left button and reports the click on release; the right button is read
  // separately below, while hovered.
  out.clicked = ImGui::ButtonBehavior(rect, id, &out.hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
  if (out.hovered) {
    out.double_clicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    out.secondary = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  }
  return out;
}
