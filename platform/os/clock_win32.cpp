// The monotonic clock from the performance counter (the tick count where a
// system has none), and Sleep with the system timer at 1 ms so that the 50 ms
// steps of Pause last 50 ms and not the default tick's 62.5.
#include <windows.h>
#include <mmsystem.h>

#include "platform/clock.h"

namespace {

struct CounterRate {
  bool present;
  double seconds_per_count;
};

CounterRate ReadCounterRate() {
  LARGE_INTEGER frequency{};
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return {false, 0.0};
  return {true, 1.0 / static_cast<double>(frequency.QuadPart)};
}

}  // namespace

double MonotonicSeconds() {
  static const CounterRate rate = ReadCounterRate();
  LARGE_INTEGER count{};
  if (rate.present && QueryPerformanceCounter(&count)) {
    return static_cast<double>(count.QuadPart) * rate.seconds_per_count;
  }
  // Wraps after 49.7 days of uptime; only systems without a counter get here.
  return static_cast<double>(GetTickCount()) * 0.001;
}

void SleepMs(uint32_t ms) {
  // The finer timer stays for the life of the process; the system drops it at exit.
  static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine_timer;
  if (ms == 0) return;
  Sleep(ms);
}
