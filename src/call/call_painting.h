// What the call screens paint with: the band background, the painters they
// borrow from the chat screens (handed in by the caller), and sensing a
// rectangle for clicks.
#pragma once

#include <cstdint>
#include <functional>

#include "imgui.h"
#include "imgui_internal.h"

struct AppState;

struct CallPainters {
  // A person's avatar centred at a point, with or without the status dot.
  std::function<void(AppState&, ImDrawList*, ImVec2, std::int64_t user, float size, bool dot)> avatar;
  // The open room (header, messages, composer) in a rectangle of the current window.
  std::function<void(AppState&, const ImRect&, bool direct_conversation)> room_view;
};

// The soft vertical gradient from `a` towards `b` (opaque colours) in `rect`.
void paint_band_gradient(ImDrawList* draw, const ImRect& rect, ImU32 a, ImU32 b);

struct RectClick {
  bool hovered = false, clicked = false, double_clicked = false, secondary = false;
};
// Senses `rect` under `id` without taking layout space.
RectClick sense_call_rect(const ImRect& rect, ImGuiID id);
