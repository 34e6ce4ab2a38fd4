// What the content of an extra OS window learns about its window in a frame
// and what it may ask of it. The shell fills the first part before the
// content runs (in the window's own toolkit context) and carries out the
// requests after it.
#pragma once

#include <string_view>

struct ExtraWindowFrame {
  // From the shell.
  bool close_requested = false;  // the window manager's close control
  bool full_screen = false;
  // From the content.
  bool toggle_full_screen = false;
  bool start_drag = false;    // the window follows the pointer until the button is released
  double repaint_after = -1;  // seconds; below 0: only on input or a new description
};

// How the window looks to the window system; re-sent every frame, a changed
// place or size moves the open window.
struct ExtraWindowSpec {
  const char* identity = "";  // fixed per window: the same identity is the same OS window
  std::string_view title;
  bool positioned = false;
  float x = 0, y = 0;  // outer position in points
  float width = 0, height = 0, min_width = 0, min_height = 0;
  bool decorated = true, resizable = false, above = false, skip_taskbar = false;
  bool transparent = false, click_through = false;
  bool floating_card = false;  // never focused, above full-screen windows too
  bool activate = false;       // focused when it opens
};
