// The two inputs a backend feeds: the key buffer with its key-hit flag, and
// the pointer; and the program's polls of them.
#include "platform/window.h"
#include "platform/window/window_core_state.h"

// Backend calls store input here and program calls take it out, both under window_core.lock. The
// ring is empty when head equals tail, so one slot stays free and a push into a full ring drops
// the oldest entry. PollKey, CoreTakeKeyHit, SetPointerZone and PollMouse first hand on any
// present the last drawing left pending; the backend's pushes do not.
void CorePushKey(const std::string& entry) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  int next_tail = (window_core.key_tail + 1) % KEY_SLOTS;
  // With head 0 and tail 15, next_tail wraps to 0: slot 0 is dropped, head becomes 1, and the new
  // entry goes into slot 15.
  if (next_tail == window_core.key_head) {
    window_core.keys[window_core.key_head].clear();
    window_core.key_head = (window_core.key_head + 1) % KEY_SLOTS;
  }
  window_core.keys[window_core.key_tail] = entry;
  window_core.key_tail = next_tail;
  window_core.key_hit = true;
}

std::string PollKey() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  CoreAskForPendingPresent();
  // Cleared even when entries remain queued, so a later Pause is ended only by a key pushed after
  // this poll.
  window_core.key_hit = false;
  if (window_core.key_head == window_core.key_tail) return "";
  std::string entry = std::move(window_core.keys[window_core.key_head]);
  window_core.keys[window_core.key_head].clear();
  window_core.key_head = (window_core.key_head + 1) % KEY_SLOTS;
  return entry;
}

bool CoreTakeKeyHit() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  CoreAskForPendingPresent();
  bool was_hit = window_core.key_hit;
  window_core.key_hit = false;
  return was_hit;
}

void CoreSetPointer(bool reportable, int32_t x, int32_t y) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  window_core.pointer_reportable = reportable;
  window_core.pointer_x = x;
  window_core.pointer_y = y;
}

void SetPointerZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  CoreAskForPendingPresent();
  window_core.zone_left = x1;
  window_core.zone_top = y1;
  window_core.zone_right = x2;
  window_core.zone_bottom = y2;
}

// Points on the edges count as inside; a zone whose left exceeds its right matches nothing.
bool CorePointerInZone(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  return x >= window_core.zone_left && x <= window_core.zone_right && y >= window_core.zone_top &&
         y <= window_core.zone_bottom;
}

int32_t PollMouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  CoreAskForPendingPresent();
  if (!window_core.pointer_reportable) {
    *x = *y = *wheel = *buttons = *clip = -1;
    return 1;
  }
  *x = window_core.pointer_x;
  *y = window_core.pointer_y;
  *wheel = *buttons = *clip = 0;
  return 0;
}
