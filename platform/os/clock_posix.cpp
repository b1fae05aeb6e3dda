// CLOCK_MONOTONIC, and nanosleep that resumes after a signal.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepMs(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted call stores the unslept time in left, so each retry waits only for the
  // remainder; any other error ends the loop.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
