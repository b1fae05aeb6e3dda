// The console's control events as the Windows terminal backend takes them:
// the handler called as Windows calls it, on a thread of its own (Wine
// refuses GenerateConsoleCtrlEvent, so no real event can be raised here).
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/terminal/terminal_win32_console.h"
#include "platform/window.h"
#include "platform/window/window_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ConsoleControl, CtrlCAndCtrlBreakAreSwallowedAndOtherEventsPassOn) {
  struct Case {
    const char* what;
    DWORD event;
    BOOL handled;
  } cases[] = {
      {"Ctrl+C", CTRL_C_EVENT, TRUE},
      {"Ctrl+Break", CTRL_BREAK_EVENT, TRUE},
      {"log off", CTRL_LOGOFF_EVENT, FALSE},
      {"shut down", CTRL_SHUTDOWN_EVENT, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConsoleControl(c.event), c.handled);
    EXPECT_EQ(PollKey(), "") << "the event was taken as a key";
  }
}

// Closing the console asks the program to end as the close button does, and
// the handler holds Windows off while the program ends.
TEST(ConsoleControl, TheConsoleClosingIsTheCloseKeyAndWaitsForTheEnd) {
  std::atomic<bool> returned{false};
  BOOL handled = FALSE;
  auto start = Clock::now();
  std::thread windows([&] {
    handled = ConsoleControl(CTRL_CLOSE_EVENT);
    returned = true;
  });
  std::string key;
  while (key.empty() && Clock::now() - start < std::chrono::seconds(3)) {
    key = PollKey();
    Sleep(10);
  }
  bool waiting = !returned;
  windows.join();
  double held = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(key, CLOSE_KEY);
  EXPECT_TRUE(waiting) << "the handler returned before the program could end";
  EXPECT_EQ(handled, TRUE);
  EXPECT_GT(held, 2.0);
  EXPECT_LT(held, 5.0) << "Windows ends a program whose handler takes about 5 s";
}

}  // namespace
