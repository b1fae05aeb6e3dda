// The monotonic clock and the millisecond sleep.
#pragma once
#include <cstdint>

// Seconds from an arbitrary start; never goes back.
double MonotonicSeconds();
// Sleeps at least ms milliseconds; 0 returns at once.
void SleepMs(uint32_t ms);
