// The pop-out stream viewer: the watched stream in an always-on-top window of
// its own beside the main one. A toolbar (stream switcher, stream volume,
// full screen, back to the chat, close) and the strip of extra streams sit
// above a black area that holds the picture; full screen leaves the picture
// alone. It is a view over the application state that runs inside the main
// window's frame, in its own OS window.
#pragma once

#include "imgui.h"
#include "imgui_internal.h"
#include "state/app_state.h"
#include "ui/extra_window.h"

inline constexpr const char* POPOUT_IDENTITY = "kestrune-popout";
inline constexpr float POPOUT_WIDTH = 850.0f, POPOUT_HEIGHT = 520.0f;
inline constexpr float POPOUT_MIN_WIDTH = 460.0f, POPOUT_MIN_HEIGHT = 260.0f;
inline constexpr float POPOUT_TOOLBAR_MARGIN = 6.0f;
inline constexpr float POPOUT_BUTTON = 29.0f;
inline constexpr const char* POPOUT_PAUSED_TEXT = "Трансляция на паузе";

// What the user asked for in one frame of the window.
struct PopoutFlags {
  bool close = false;
  bool back_to_chat = false;
  bool toggle_full_screen = false;
};

// [pure helpers]
// Where a picture of `width` × `height` goes in `area`: scaled by the smaller
// of the two ratios (so it may grow), keeping its aspect, centred. A picture
// without a size has no place (an empty rectangle).
ImRect popout_picture_rect(int width, int height, const ImRect& area);

// The window's content for one frame; sets `frame.toggle_full_screen` when
// the window should switch its full screen.
PopoutFlags popout_viewer_content(AppState& app, ExtraWindowFrame& frame);
// The toolbar row.
void draw_popout_toolbar(AppState& app, PopoutFlags& flags);
// "Трансляция на паузе", centred on `centre`.
void draw_paused_label(ImDrawList* draw, ImVec2 centre);
