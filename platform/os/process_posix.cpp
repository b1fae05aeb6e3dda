// Ending the process: exit() runs the C++ clean-up on the way out. And the
// standard streams a launcher left closed, filled with /dev/null at start.
// Needs: a compiler that runs a constructor by priority (g++, clang).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

namespace {

// Priority 101, the first a program may use: before the initialisers of
// every other file, one of which opens the window's wake-up descriptor.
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

}  // namespace
