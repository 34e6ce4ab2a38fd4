// What the extra windows do the same way on every system: through SDL alone.
#include <SDL.h>

#include "platform/extra_window.h"

void close_extra_window(SDL_Window* window) {
  if (window) SDL_DestroyWindow(window);
}

void place_extra_window(SDL_Window* window, int x, int y, int width, int height) {
  if (!window) return;
  int w = 0, h = 0, px = 0, py = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w != width || h != height) SDL_SetWindowSize(window, width, height);
  SDL_GetWindowPosition(window, &px, &py);
  if (px != x || py != y) SDL_SetWindowPosition(window, x, y);
}
