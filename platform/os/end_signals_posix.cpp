// The handler only sets a flag and writes the window's wake-up counter, both
// safe inside a signal handler; the window thread turns the flag into the
// close command.
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/os/end_signals.h"

namespace {

std::atomic<bool> end_signalled{false};
void (*wake_window)() = nullptr;

void OnEndSignal(int) {
  int saved = errno;
  end_signalled = true;
  if (wake_window != nullptr) wake_window();
  errno = saved;
}

}  // namespace

void CatchEndSignals(void (*wake)()) {
  wake_window = wake;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a serial write or a sleep goes on undisturbed
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaction(signal_number, &action, nullptr);
}

bool TakeEndSignal() { return end_signalled.exchange(false); }
