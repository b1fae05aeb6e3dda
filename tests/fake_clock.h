// A scripted clock for tests: time moves only when the code sleeps (or, if
// asked, a little on every read), and every sleep is recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct FakeClock {
  double now_seconds = 0;
  double advance_per_read = 0;          // seconds added after each MonotonicSeconds
  std::vector<uint32_t> sleeps;         // every SleepMs, in order
  std::function<void(uint32_t)> on_sleep;  // called after each sleep has advanced time
};

extern FakeClock fake_clock;

// Back to time 0, no sleeps recorded, no hook.
void ResetFakeClock();
// The sum of all recorded sleeps, in milliseconds.
uint64_t FakeSleptMs();
