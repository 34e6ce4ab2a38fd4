// Extra OS windows beside the main one, each with an OpenGL surface of its
// own: the window kinds the overlay needs (a transparent card the mouse
// passes through and that never takes the focus, an undecorated panel above
// other windows without a task-bar entry, an ordinary window kept on top),
// moving them, dragging through the window manager and full screen.
#pragma once

#include <string>
#include <utility>

struct SDL_Window;

struct ExtraWindowOptions {
  std::string title;
  bool positioned = false;  // false: the window manager places it
  int x = 0, y = 0;         // outer position on the desktop
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool decorated = true;
  bool resizable = false;
  bool above = false;          // kept above ordinary windows
  bool skip_taskbar = false;   // no task-bar or pager entry
  bool transparent = false;    // a 32-bit visual: the alpha of the picture blends with what is below
  bool click_through = false;  // an empty input region: clicks reach the window below
  // A card that is never focused, never activated and stays above every
  // window, full-screen ones included (the window manager does not manage it).
  bool floating_card = false;
  bool activate = false;  // takes the focus when shown
};

// Creates and shows the window, or nullptr when the window system refuses it.
SDL_Window* open_extra_window(const ExtraWindowOptions& options);
void close_extra_window(SDL_Window* window);
// Moves and resizes the window when its place or size differs.
void place_extra_window(SDL_Window* window, int x, int y, int width, int height);
// Puts a floating card back on top of the stack (a full-screen window that
// was raised after it would cover it).
void raise_extra_window(SDL_Window* window);
// Lets the window manager move the window with the pointer, as a title bar
// drag does; call while the primary button is held.
void start_extra_window_drag(SDL_Window* window);
bool extra_window_full_screen(SDL_Window* window);
// The primary screen's size in pixels.
std::pair<int, int> primary_screen_size();
