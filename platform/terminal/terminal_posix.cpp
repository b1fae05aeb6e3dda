// The user's terminal on POSIX: standard output for the board's text, when
// it was a terminal as the program started (asked before main, so that a
// port opened later on descriptor 1 is never taken for it), and stderr for
// the lines that say what went wrong.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal.h"
#include "platform/terminal/terminal_text.h"

namespace {

const bool stdout_terminal = isatty(STDOUT_FILENO) == 1;

}  // namespace

void ShowOnTerminal(const std::string& text) {
  if (!stdout_terminal || text.empty()) return;
  pollfd room{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
  std::string safe = TerminalSafeText(text);
  // One write for the piece; a terminal closed meanwhile is no concern here.
  ssize_t written = write(STDOUT_FILENO, safe.data(), safe.size());
  (void)written;
}

void TellUser(const std::string& line) {
  if (line.empty()) return;
  std::fprintf(stderr, "%s\n", TerminalSafe(line).c_str());
  std::fflush(stderr);
}
