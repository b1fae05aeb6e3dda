// Ending the process: exit() runs the C++ clean-up on the way out. The
// standard streams a launcher left closed are filled with /dev/null first of
// all; the terminal is standard output as the program started, asked before
// main, so that a port opened later on descriptor 1 is never taken for it.
// Needs: a compiler that runs a constructor by priority (g++, clang).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/comm/comm_open_failure.h"
#include "platform/process.h"

namespace {

// Priority 101, the first a program may use: before the initialisers of
// every other file (one of which opens the window's wake-up descriptor) and
// of this one.
__attribute__((constructor(101))) void OpenMissingStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is this stream's: those below it are open.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != stream) {
      dup2(null, stream);
      close(null);
    }
  }
}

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
