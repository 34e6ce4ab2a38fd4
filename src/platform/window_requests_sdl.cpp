/*
 * Both requests go to SDL, refuse a null window and turn SDL's zero for success into true.
 */
#include "platform/window_requests.h"

#include <SDL.h>

bool set_window_full_screen(SDL_Window* window, bool on) {
  if (!window) return false;
  return SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool request_window_attention(SDL_Window* window) {
  if (!window) return false;
  return SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED) == 0;
}
