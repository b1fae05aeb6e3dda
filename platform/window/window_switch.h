// The pointer across a full-screen switch, one rule for every backend: the
// switch alone never moves the pointer into the square or out of it, and
// never sends a word, wherever the pointer was. Until the user moves the
// pointer from where the switch left it, a pointer that was over the picture
// is put back over its picture pixel whenever the window manager moves or
// resizes the window (it may place the window only after the switch has
// returned), and one that was anywhere else (the title bar, another window)
// counts as off the picture. No OS calls: positions are screen pixels.
#pragma once
#include <cstdint>

constexpr uint32_t SWITCH_SETTLE_MS = 2000;  // for the window manager to place the window

struct SwitchHold {
  bool holding = false;  // the pointer is still where the switch left it
  bool over_picture = false;
  int pixel_x = 0;  // the picture pixel it was over
  int pixel_y = 0;
  int screen_x = 0;  // where the switch, or the last putting back, left it
  int screen_y = 0;
  uint32_t settles_at = 0;  // milliseconds: no putting back after this
};

// A switch with the pointer at (screen_x, screen_y), over picture pixel
// (pixel_x, pixel_y) when over_picture.
void StartSwitchHold(SwitchHold& hold, bool over_picture, int pixel_x, int pixel_y, int screen_x,
                     int screen_y, uint32_t now_ms);
// True while the pointer, now at (screen_x, screen_y), is held; a pointer
// moved since, or one over the picture once the window has settled, ends it.
bool SwitchHoldKeeps(SwitchHold& hold, int screen_x, int screen_y, uint32_t now_ms);
// The pointer has been put back over the pixel, and is now at (screen_x, screen_y).
void NotePutBack(SwitchHold& hold, int screen_x, int screen_y);
