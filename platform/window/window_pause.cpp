// Pause: sleeps in steps on the clock, ended early by a key hit.
#include <cmath>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window/window_core_state.h"

namespace {
constexpr int32_t PAUSE_STEP_MS = 50;
constexpr int32_t PAUSE_UNTIL_KEY = -1;
constexpr int32_t PAUSE_TESTED_FROM_MS = 100;

// Sleeps until due_ms after start, rounded up to a whole millisecond (with a
// microsecond's grace for the clock's rounding); not at all once that is past.
void SleepUntil(double start, int32_t due_ms) {
  double left_ms = due_ms - (MonotonicSeconds() - start) * 1000.0;
  if (left_ms > 0.001) SleepMs(static_cast<uint32_t>(std::ceil(left_ms - 0.001)));
}
}  // namespace

void Pause(int32_t ms) {
  if (ms == PAUSE_UNTIL_KEY) {
    while (!CoreTakeKeyHit()) SleepMs(PAUSE_STEP_MS);
    return;
  }
  if (ms <= 0) return;
  if (ms < PAUSE_TESTED_FROM_MS) {
    {
      std::lock_guard<std::mutex> hold(window_core.lock);
      CoreAskForPendingPresent();
    }
    SleepMs(static_cast<uint32_t>(ms));
    return;
  }
  // Each step sleeps to its own deadline, counted from the pause's start: a
  // sleep overruns by a fraction of a millisecond (a whole one on some
  // systems), and the 200 steps of a long pause would add those up.
  const double start = MonotonicSeconds();
  int32_t due_ms = 0;
  do {
    if (CoreTakeKeyHit()) return;
    due_ms += PAUSE_STEP_MS;
    SleepUntil(start, due_ms);
  } while (ms - due_ms > PAUSE_STEP_MS);
  SleepUntil(start, ms);
}
