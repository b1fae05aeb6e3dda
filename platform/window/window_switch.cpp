// The pointer held across a full-screen switch until the user moves it.
#include "platform/window/window_switch.h"

void StartSwitchHold(SwitchHold& hold, bool over_picture, int pixel_x, int pixel_y, int screen_x,
                     int screen_y, uint32_t now_ms) {
  hold = SwitchHold{
      true, over_picture, pixel_x, pixel_y, screen_x, screen_y, now_ms + SWITCH_SETTLE_MS};
}

bool SwitchHoldKeeps(SwitchHold& hold, int screen_x, int screen_y, uint32_t now_ms) {
  if (!hold.holding) return false;
  bool moved = screen_x != hold.screen_x || screen_y != hold.screen_y;
  // Clock values wrap: compared by their difference.
  bool settled = static_cast<int32_t>(now_ms - hold.settles_at) > 0;
  if (moved || (hold.over_picture && settled)) hold.holding = false;
  return hold.holding;
}

void NotePutBack(SwitchHold& hold, int screen_x, int screen_y) {
  hold.screen_x = screen_x;
  hold.screen_y = screen_y;
}
