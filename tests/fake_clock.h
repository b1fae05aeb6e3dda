// A scripted clock for tests: time moves only when the code sleeps (or, if
// asked, a little on every read), and every sleep is recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// Where a fresh clock starts: as a real monotonic clock does, far from 0 and
// between two milliseconds, so that code which counts from 0 instead of from
// its own start reading goes wrong in the tests too.
constexpr double FAKE_CLOCK_START = 3 * 86400.0 + 1234.5678;

struct FakeClock {
  double now_seconds = FAKE_CLOCK_START;
  double advance_per_read = 0;  // seconds added after each MonotonicSeconds
  std::vector<uint32_t> sleeps;  // every SleepMs, in order
  std::function<void(uint32_t)> on_sleep;  // called after each sleep has advanced time
};

extern FakeClock fake_clock;

// Back to FAKE_CLOCK_START, no sleeps recorded, no hook.
void ResetFakeClock();
// The sum of all recorded sleeps, in milliseconds.
uint64_t FakeSleptMs();
// Seconds since FAKE_CLOCK_START.
double FakeElapsedSeconds();
