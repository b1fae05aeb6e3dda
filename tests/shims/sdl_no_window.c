/* Put in front of SDL with LD_PRELOAD: SDL comes up, but no window can be
   made, as on a display whose server refuses it. */
#include <SDL.h>

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  (void)title, (void)x, (void)y, (void)w, (void)h, (void)flags;
  SDL_SetError("the test's display makes no windows");
  return NULL;
}
