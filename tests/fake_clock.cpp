/*
 * Time is just a number in fake_clock that sleeps and reads push forward, so no test really waits.
 */
#include "tests/fake_clock.h"

#include "platform/clock.h"

FakeClock fake_clock;

void ResetFakeClock() { fake_clock = FakeClock{}; }

uint64_t FakeSleptMs() {
  uint64_t total = 0;
  for (uint32_t ms : fake_clock.sleeps) total += ms;
  return total;
}

double FakeElapsedSeconds() { return fake_clock.now_seconds - FAKE_CLOCK_START; }

double MonotonicSeconds() {
  // Returns the time before this read's own advance, so the step shows only from the next read.
  double now = fake_clock.now_seconds;
  fake_clock.now_seconds += fake_clock.advance_per_read;
  return now;
}

void SleepMs(uint32_t ms) {
  fake_clock.sleeps.push_back(ms);
  fake_clock.now_seconds += ms / 1000.0;
  if (fake_clock.on_sleep) fake_clock.on_sleep(ms);
}
