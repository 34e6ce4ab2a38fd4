// Requests to the window system about the main window: desktop full screen
// and the attention request (_NET_WM_STATE_DEMANDS_ATTENTION on X11).
#pragma once

struct SDL_Window;

// Covers the whole monitor without changing its mode, or returns to the
// window's normal size. Returns whether the window system took the request.
bool set_window_full_screen(SDL_Window* window, bool on);
// Asks for the user's attention until the window is focused.
bool request_window_attention(SDL_Window* window);
