// The BEL tone on SDL: 1000 Hz for 250 ms, on a sound device opened at the
// first bell and closed again once the tone is out. Window thread only.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

struct SdlBell {
  bool failed = false;  // no sound here: stay silent from now on
  SDL_AudioDeviceID device = 0;
  uint32_t emptied_at = 0;  // when the queue ran dry, 0 while it holds sound
  std::vector<int16_t> tone;
};

// Queues one tone; a burst of bells rings as at most two tones in a row.
void RingBell(SdlBell& bell);
// Closes the device once its tone is out (at once with now), so a silent
// device costs no thread. Call it often; it is cheap while nothing rings.
void QuietBell(SdlBell& bell, bool now);
