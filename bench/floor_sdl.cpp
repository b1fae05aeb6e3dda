// The floor of hoverlink's idle cost on Linux: what a pass cannot do without,
// and nothing else. The main thread fills the square into a picture and
// sleeps 50 ms twice, ten times a second; beside it a thread holds an idle
// 320x320 SDL window and waits for its events. Built by run_bench.py with one
// compiler call; not part of the program. Runs until it is ended by a signal.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <thread>

constexpr int SIDE = 320;
constexpr int BOX_MIN = 70;
constexpr int BOX_MAX = 250;
constexpr uint32_t GREEN = 0xFF008000;

uint32_t picture[SIDE * SIDE];  // not static: the stores must stay

void Sleep50Ms() {
  timespec left{0, 50 * 1000000L};
  while (nanosleep(&left, &left) != 0) {
  }
}

int main() {
  std::thread window([] {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGTERM ends it
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_CreateWindow("floor_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SIDE, SIDE, 0);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
    }
  });
  window.detach();
  for (;;) {
    for (int y = BOX_MIN; y <= BOX_MAX; ++y)
      std::fill(picture + y * SIDE + BOX_MIN, picture + y * SIDE + BOX_MAX + 1, GREEN);
    Sleep50Ms();
    Sleep50Ms();
  }
}
