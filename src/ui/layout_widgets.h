// Small layout pieces the main window and the sign-in screen share: centred
// labels, text links, sensing a fixed rectangle and a scrolling child area on
// a rectangle.
#pragma once

#include <string_view>

#include "imgui.h"
#include "ui/fonts.h"

// A one-line label centred in the available width of the current layout.
void centered_label(FontFamily family, float size, ImU32 color, std::string_view text);

// A clickable text in the theme's accent colour, underlined while hovered.
bool text_link(std::string_view text);
float text_link_width(std::string_view text);
// The same link centred in the available width.
bool centered_text_link(std::string_view text);

struct RectSense {
  bool clicked = false;            // primary button
  bool secondary_clicked = false;  // right button
  bool hovered = false;
};
// Senses clicks on a rectangle given relative to the window's top-left corner,
// with its tooltip while hovered; takes no layout space.
RectSense sense_rect(const char* id, ImVec2 min, ImVec2 max, const char* tooltip);

// A child window exactly on a rectangle relative to the window's top-left
// corner, no padding, no background. `scroll` gives it a vertical scroll bar
// when its content is taller. Always pair with ImGui::EndChild().
bool begin_child_on_rect(const char* id, ImVec2 min, ImVec2 max, bool scroll);
