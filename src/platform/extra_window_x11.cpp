/*
 * Opens SDL windows on X11 and goes past SDL to Xlib where a window kind needs more. A window is
 * created hidden, adjusted through the handle from x11_of and then shown; the order matters
 * because a window manager reads the hints when the window is mapped. Raising and dragging look
 * the handle up afresh on each call and do nothing when there is no X11 window behind it.
 */
#include "platform/extra_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <string>

#include "platform/x_errors.h"

namespace {
struct X11Handle {
  Display* display = nullptr;
  Window window = 0;
};

X11Handle x11_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks the version in the struct before filling it, so this must come first. On failure
  // the returned display is null, which callers test before using the handle.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// A TrueColor visual with 32 bits and an alpha channel, as compositors blend.
std::string argb_visual_id() {
  // No window exists yet to borrow a display from, so a short-lived connection does the lookup. A
  // visual id belongs to the server, so it stays valid on SDL's own connection.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  XVisualInfo wanted{};
  std::string id;
  if (XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &wanted))
    id = std::to_string(static_cast<unsigned long>(wanted.visualid));
  XCloseDisplay(display);
  return id;
}

// The window never asks the window manager for the keyboard.
void refuse_input_focus(const X11Handle& x) {
  XWMHints* hints = XGetWMHints(x.display, x.window);
  XWMHints fresh{};
  // Hints already on the window are edited in place so their other fields survive. The zeroed
  // local serves when there are none, and it must not go to XFree.
  XWMHints* h = hints ? hints : &fresh;
  h->flags |= InputHint;
  h->input = False;
  XSetWMHints(x.display, x.window, h);
  if (hints) XFree(hints);
}

// An empty input region: the pointer and its clicks go to what is below.
void pass_pointer_through(const X11Handle& x) {
  XShapeCombineRectangles(x.display, x.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
}
}  // namespace

SDL_Window* open_extra_window(const ExtraWindowOptions& o) {
  install_x_error_handler();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!o.decorated || o.floating_card) flags |= SDL_WINDOW_BORDERLESS;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.above) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (o.skip_taskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
  // A tooltip is an override-redirect window on X11: not managed, never
  // focused, placed exactly where asked and stacked above managed windows.
  if (o.floating_card) flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
  const std::string visual = o.transparent ? argb_visual_id() : std::string();
  if (!visual.empty()) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, visual.c_str());
  const int x = o.positioned ? o.x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  const int y = o.positioned ? o.y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  SDL_Window* window = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, flags);
  // The hint is process-wide and is read while a window is created. It is reset before the failure
  // check, or later windows would be created with this visual too.
  if (!visual.empty()) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
  if (!window) return nullptr;
  if (o.min_width > 0 || o.min_height > 0) SDL_SetWindowMinimumSize(window, o.min_width, o.min_height);
  const X11Handle handle = x11_of(window);
  if (handle.display) {
    if (o.floating_card || !o.activate) refuse_input_focus(handle);
    if (o.click_through) pass_pointer_through(handle);
    XFlush(handle.display);
  }
  SDL_ShowWindow(window);
  if (o.floating_card && handle.display) {
    XRaiseWindow(handle.display, handle.window);
    XFlush(handle.display);
  }
  if (o.activate) SDL_RaiseWindow(window);
  return window;
}

void raise_extra_window(SDL_Window* window) {
  const X11Handle x = x11_of(window);
  if (!x.display) return;
  XRaiseWindow(x.display, x.window);
  XFlush(x.display);
}

void start_extra_window_drag(SDL_Window* window) {
  const X11Handle x = x11_of(window);
  if (!x.display) return;
  int px = 0, py = 0;
  SDL_GetGlobalMouseState(&px, &py);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // The server's root coordinates replace SDL's position, which stays as the fallback.
  if (XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
    px = rx;
    py = ry;
  }
  // The window manager takes the pointer over; our own grab would keep it.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(x.display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x.window;
  event.xclient.message_type = XInternAtom(x.display, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = px;
  event.xclient.data.l[1] = py;
  event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application
  // Window managers listen on the root window with these masks, so the request goes there and not
  // to the window itself.
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x.display);
}

bool extra_window_full_screen(SDL_Window* window) {
  // The desktop flag contains the plain full-screen bit plus another, so the whole mask is
  // compared; a nonzero test would also accept exclusive full screen.
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::pair<int, int> primary_screen_size() {
  SDL_Rect bounds{};
  // Display 0 is taken as the primary one; a failed query gives 0 by 0.
  if (SDL_GetDisplayBounds(0, &bounds) != 0) return {0, 0};
  return {bounds.w, bounds.h};
}
