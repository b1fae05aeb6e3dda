#include "platform/window/window_sdl_wayland.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

WaylandScreen LearnWaylandScreen(SDL_Window* window) {
  WaylandScreen wayland;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return wayland;
  wayland.display = info.info.wl.display;
  wayland.connection = wl_display_get_fd(wayland.display);
  return wayland;
}

bool WaitForWaylandOrWake(const WaylandScreen& wayland, int wake_fd, uint32_t ms) {
  // A request still in libwayland's buffer (a commit after a present) would
  // otherwise wait for the next pump, and its answer with it.
  wl_display_flush(wayland.display);
  pollfd waits[2] = {{wayland.connection, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  poll(waits, 2, static_cast<int>(ms));
  uint64_t count;
  if ((waits[1].revents & POLLIN) && read(wake_fd, &count, sizeof count) < 0)
    count = 0;  // only emptied, never used
  return (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}
