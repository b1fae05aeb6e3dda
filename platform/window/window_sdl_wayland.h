// What the SDL window asks of Wayland itself when SDL runs on its Wayland
// driver: the compositor connection behind the window and a wait on it.
#pragma once
#include <SDL.h>

#include <cstdint>

struct wl_display;

struct WaylandScreen {
  wl_display* display = nullptr;  // SDL's connection; nullptr when not on Wayland
  int connection = -1;  // its socket
};

// How SDL reaches the compositor for window; display stays nullptr off Wayland.
WaylandScreen LearnWaylandScreen(SDL_Window* window);
// Sends what SDL has left unsent, then waits up to ms, in one poll, for the
// compositor to have something to read or for a write to wake_fd, which it
// empties; true when the compositor does. SDL reads and dispatches the
// events itself when it pumps: events it read earlier sit in its own
// queues, so pump before waiting.
bool WaitForWaylandOrWake(const WaylandScreen& wayland, int wake_fd, uint32_t ms);
