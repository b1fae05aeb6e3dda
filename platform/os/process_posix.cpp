// Ending the process: exit() runs the C++ clean-up on the way out. The
// terminal is standard output as the program started: asked before main, so
// that a port opened later on a closed descriptor 1 is never taken for it.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/comm/comm_open_failure.h"
#include "platform/process.h"

namespace {
const bool stdout_terminal = isatty(STDOUT_FILENO) == 1;
}  // namespace

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

void ShowOnTerminal(const std::string& line) {
  if (!stdout_terminal) return;
  pollfd room{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
  std::string text = TerminalSafe(line) + "\n";
  // One write for the line; a terminal closed meanwhile is no concern here.
  ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
  (void)written;
}
