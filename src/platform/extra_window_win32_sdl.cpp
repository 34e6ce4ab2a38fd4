// Extra OS windows on Windows: SDL windows given the extended styles each
// kind needs. A window that never takes the focus is WS_EX_NOACTIVATE; a card
// the mouse passes through is layered and WS_EX_TRANSPARENT; "above" is SDL's
// top-most window and "skip the task bar" its tool window. Transparency goes
// through DWM's blur-behind with an empty region, which makes the alpha of
// the OpenGL picture blend with what is below.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dwmapi.h>
#include <windows.h>

#include "platform/extra_window.h"

namespace {
HWND hwnd_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
  return info.info.win.window;
}

void keep_on_top(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The composition blends the surface's alpha: a blur-behind region that is empty blurs nothing.
void blend_with_desktop(HWND window) {
  DWM_BLURBEHIND blur{};
  blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
  blur.fEnable = TRUE;
  blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
  DwmEnableBlurBehindWindow(window, &blur);
  if (blur.hRgnBlur) DeleteObject(blur.hRgnBlur);
}
}  // namespace

SDL_Window* open_extra_window(const ExtraWindowOptions& o) {
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!o.decorated || o.floating_card) flags |= SDL_WINDOW_BORDERLESS;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.above || o.floating_card) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (o.skip_taskbar || o.floating_card) flags |= SDL_WINDOW_SKIP_TASKBAR;
  const int x = o.positioned ? o.x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  const int y = o.positioned ? o.y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  SDL_Window* window = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, flags);
  if (!window) return nullptr;
  if (o.min_width > 0 || o.min_height > 0) SDL_SetWindowMinimumSize(window, o.min_width, o.min_height);
  const bool passive = o.floating_card || !o.activate;
  if (HWND hwnd = hwnd_of(window)) {
    LONG_PTR extended = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (passive) extended |= WS_EX_NOACTIVATE;
    if (o.click_through) extended |= WS_EX_LAYERED | WS_EX_TRANSPARENT;
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, extended);
    // A layered window shows nothing until its opacity is set.
    if (o.click_through) SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
    if (o.transparent) blend_with_desktop(hwnd);
  }
  if (passive) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_ShowWindow(window);
  if (passive) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
  if (o.floating_card) raise_extra_window(window);
  if (o.activate) SDL_RaiseWindow(window);
  return window;
}

void raise_extra_window(SDL_Window* window) {
  if (HWND hwnd = hwnd_of(window)) keep_on_top(hwnd);
}

// The system's own move loop takes over, as a press on a title bar starts it.
void start_extra_window_drag(SDL_Window* window) {
  HWND hwnd = hwnd_of(window);
  if (!hwnd) return;
  POINT at{};
  GetCursorPos(&at);
  SDL_CaptureMouse(SDL_FALSE);
  ReleaseCapture();
  PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

bool extra_window_full_screen(SDL_Window* window) {
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::pair<int, int> primary_screen_size() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) return {0, 0};
  return {bounds.w, bounds.h};
}
